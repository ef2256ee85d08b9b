#pragma once

#include <string>

#include "mevtool/manual/CommandLine.h"

// The shells' completion of mevtool: the verbs (and help's), each verb's options, the words an
// option takes (--format's forms), and files where a verb or an option takes a file.
std::string BashCompletion(const CommandLine& line);
std::string ZshCompletion(const CommandLine& line);
