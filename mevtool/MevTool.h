#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs one mevtool command line. `utf8Args` are the arguments after the program name, in
// UTF-8 on every system. The result goes to `out`, messages to `err`. Returns the exit
// status: 0 done, 1 when check or info found something, 2 for bad usage, unreadable or
// malformed input or a failed write.
int RunMevTool(const std::vector<std::string>& utf8Args, std::ostream& out, std::ostream& err);
