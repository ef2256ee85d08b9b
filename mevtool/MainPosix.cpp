#include <iostream>
#include <string>
#include <vector>

#include "mevtool/MevTool.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int status = RunMevTool(arguments, std::cout, std::cerr);
    std::cout.flush();
    // A failed write of the result (a full disk, a closed pipe) is a failed write.
    if (!std::cout) return 2;
    return status;
}
