#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/Archive.h"
#include "model/MouseEvent.h"

// The forms `import --format` reads, each by its name. The option accepts exactly the
// names listed here.
struct ImportForm {
    std::string name;
    // Reads the whole source; malformed input throws ToolError "FILE:LINE:COLUMN: ...".
    std::function<ScriptList(ByteSource& source, const std::string& fileName)> read;
};

const std::vector<ImportForm>& ImportForms();
