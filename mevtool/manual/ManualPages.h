#pragma once

#include <string>

#include "mevtool/manual/CommandLine.h"
#include "mevtool/manual/ManualSource.h"

// mevtool(1) in roff: NAME and SYNOPSIS from the command line, then the source's sections,
// each verb's page (usage, description, arguments, options, the source's notes on it,
// examples) under "Verbs". A source that names a verb the program lacks, or has no
// "Verbs", is a std::runtime_error.
std::string ManPage(const CommandLine& line, const ManualSource& source);

// The same as Markdown, for reading on the repository's pages (docs/mevtool.md).
std::string MarkdownPage(const CommandLine& line, const ManualSource& source);

// Checks what both pages need of the source.
void CheckManualSource(const CommandLine& line, const ManualSource& source);
