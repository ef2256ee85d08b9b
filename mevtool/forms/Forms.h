#pragma once

#include <string>
#include <vector>

#include "mevtool/io/NumberedScripts.h"
#include "model/Archive.h"
#include "model/MouseEvent.h"

// Every form mevtool reads or writes besides .mev, by the name --format gives it. `import
// --format` takes the forms that have a reader, `export --format` those that have a writer,
// and where --format is left out a path's extension names the form.
namespace CLI {
class App;
}

struct Form {
    const char* name;
    // With its dot, compared without letter case.
    const char* extension;
    // Reads the whole source; malformed input throws ToolError "FILE:LINE:COLUMN: ...". Null
    // where the form is only written.
    ScriptList (*read)(ByteSource& source, const std::string& fileName);
    // Writes the chosen scripts; false when the sink failed, ToolError for a list the form
    // cannot hold. Null where the form is only read.
    bool (*write)(const std::vector<NumberedScript>& scripts, ByteSink& sink);
    // The file written is a script starting with "#!", made one a user can run.
    bool executable;
};

const std::vector<Form>& Forms();

enum class FormUse { Read, Write };

// The forms with a reader or a writer, in the order the help and the messages list them.
std::vector<const Form*> FormsFor(FormUse use);

// The help of --format: "text, csv, json or xdotool; without it, from OUT's extension: .txt,
// .csv, .json, .sh", `fileName` naming the file whose extension counts.
std::string FormatOptionHelp(FormUse use, const std::string& fileName);

// Adds a verb's --format, its help from FormatOptionHelp and its words for the completion.
void AddFormatOption(CLI::App& verb, std::string& format, FormUse use, const std::string& fileName);

// The form of a verb's --format: the one given, else the one the extension of `path` names
// (the input's when reading, the output's when writing; "-" for a standard stream). ToolError
// when neither names one of the forms for `use`.
const Form& ChooseForm(const std::string& given, const std::string& path, FormUse use);
