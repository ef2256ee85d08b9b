// mevtool_manual SOURCE FOLDER: writes mevtool.1, mevtool.md, the bash completion mevtool.bash
// and zsh's _mevtool into FOLDER, from the manual's prose in SOURCE and the command line the
// program itself reads. Run by the build, so the pages and completions never lag the program.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "mevtool/manual/CommandLine.h"
#include "mevtool/manual/Completions.h"
#include "mevtool/manual/ManualPages.h"
#include "mevtool/manual/ManualSource.h"

namespace {

void Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mevtool_manual SOURCE FOLDER\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
        const ManualSource source = ParseManualSource(text.str());
        const CommandLine line = ReadCommandLine();
        const std::string folder = std::string(argv[2]) + "/";
        Write(folder + "mevtool.1", ManPage(line, source));
        Write(folder + "mevtool.md", MarkdownPage(line, source));
        Write(folder + "mevtool.bash", BashCompletion(line));
        Write(folder + "_mevtool", ZshCompletion(line));
    } catch (const std::exception& error) {
        std::cerr << "mevtool_manual: " << error.what() << '\n';
        return 2;
    }
    return 0;
}
