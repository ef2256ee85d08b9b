#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mevtool/NumberedScripts.h"
#include "model/Archive.h"

// The forms `export --format` writes, each by its name. The option accepts exactly the
// names listed here.
struct ExportForm {
    std::string name;
    // Writes the chosen scripts to the sink; false when the sink failed. ToolError for a
    // list the form cannot hold.
    std::function<bool(const std::vector<NumberedScript>& scripts, ByteSink& sink)> write;
};

const std::vector<ExportForm>& ExportForms();
