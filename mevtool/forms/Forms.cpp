/*
 * Keeps the table of file forms and answers from it what can be read or written, what the --format
 * help says and which form a command line means. FormsFor narrows the table to one direction, and
 * the help, the option's words and ChooseForm all start from that narrowed list, so what is
 * offered is also what is accepted. The lists hold pointers into the table and own nothing.
 */
#include "mevtool/forms/Forms.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdint>

#include "mevtool/HelpText.h"
#include "mevtool/ToolError.h"
#include "mevtool/forms/CneeFormat.h"
#include "mevtool/forms/CsvFormat.h"
#include "mevtool/forms/JsonFormat.h"
#include "mevtool/forms/TextFormat.h"
#include "mevtool/forms/XdotoolFormat.h"
#include "mevtool/io/InputFiles.h"

namespace {

// The whole script text is built in memory first and handed over in one write, whose result is the
// return value.
bool WriteXdotoolForm(const std::vector<NumberedScript>& scripts, ByteSink& sink) {
    const std::string text = ExportXdotool(scripts);
    return sink.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// ImportCnee works on a complete string, so the source is read to its end before any line is
// judged.
ScriptList ReadCneeForm(ByteSource& source, const std::string& fileName) {
    return ImportCnee(ReadWholeSource(source, fileName), fileName);
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for bytes above 127.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The last separator replaces the usual one before the final name: text, csv and json with ", "
// and " or " give "text, csv or json". One name stands alone, and no names give an empty string.
std::string Joined(const std::vector<std::string>& names, const char* between, const char* last) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? last : between;
        text += names[i];
    }
    return text;
}

std::vector<std::string> Names(const std::vector<const Form*>& forms) {
    std::vector<std::string> names;
    for (const Form* form : forms) names.push_back(form->name);
    return names;
}

std::vector<std::string> Extensions(const std::vector<const Form*>& forms) {
    std::vector<std::string> extensions;
    for (const Form* form : forms) extensions.push_back(form->extension);
    return extensions;
}

// The form among `forms` that the extension of `path` names; null when it names none.
const Form* FormOfExtension(const std::string& path, const std::vector<const Form*>& forms) {
    // A dot before the last separator belongs to a directory, so "runs.csv/take" has no extension.
    // The extension is lowered before comparing, so "take.CSV" is csv, and the table's own
    // extensions must be in lower case.
    const std::size_t dot = path.find_last_of('.');
    const std::size_t separator = path.find_last_of("/\\");
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return nullptr;
    const std::string extension = Lower(path.substr(dot));
    for (const Form* form : forms) {
        if (extension == form->extension) return form;
    }
    return nullptr;
}

}  // namespace

const std::vector<Form>& Forms() {
    // A null function marks a direction the form does not have. The table is static because
    // FormsFor and ChooseForm hand out pointers and references into it, and its order is the order
    // the names take in help and messages.
    static const std::vector<Form> forms = {
        {"text", ".txt", ReadTextForm, WriteTextForm, false},
        {"csv", ".csv", ReadCsvForm, WriteCsvForm, false},
        {"json", ".json", ReadJsonForm, WriteJsonForm, false},
        {"xdotool", ".sh", nullptr, WriteXdotoolForm, true},
        {"xns", ".xns", ReadCneeForm, nullptr, false},
    };
    return forms;
}

std::vector<const Form*> FormsFor(FormUse use) {
    std::vector<const Form*> chosen;
    for (const Form& form : Forms()) {
        if ((use == FormUse::Read ? form.read != nullptr : form.write != nullptr)) chosen.push_back(&form);
    }
    return chosen;
}

// For reading, with FILE as the name, this gives "text, csv, json or xns; without it, from FILE's
// extension: .txt, .csv, .json, .xns".
std::string FormatOptionHelp(FormUse use, const std::string& fileName) {
    const std::vector<const Form*> forms = FormsFor(use);
    return Joined(Names(forms), ", ", " or ") + "; without it, from " + fileName +
           "'s extension: " + Joined(Extensions(forms), ", ", ", ");
}

// The option is bound to `format` by reference and filled during parsing, so the string must live
// until then.
void AddFormatOption(CLI::App& verb, std::string& format, FormUse use, const std::string& fileName) {
    CLI::Option* option = verb.add_option("--format", format, FormatOptionHelp(use, fileName))->type_name("FORM");
    SetValueWords(*option, Names(FormsFor(use)));
}

// A given name wins over the extension: "csv" with "notes.txt" chooses csv. It must match exactly,
// capitals included. An empty `given` counts as no option, and a form lacking the wanted direction
// is refused either way, so writing to "a.xns" throws.
const Form& ChooseForm(const std::string& given, const std::string& path, FormUse use) {
    const std::vector<const Form*> forms = FormsFor(use);
    const std::vector<std::string> names = Names(forms);
    if (!given.empty()) {
        for (const Form* form : forms) {
            if (given == form->name) return *form;
        }
        throw ToolError("--format: \"" + given + "\" is not one of " + Joined(names, ", ", ", "));
    }
    const std::string choices = Joined(names, ", ", " or ");
    const std::string side = use == FormUse::Read ? "the input" : "the output";
    // Tested before the extension, so that a standard stream gets its own message and not one
    // about a path called "-".
    if (path == "-") {
        throw ToolError("give --format " + choices + ": " + side + " is standard " +
                        (use == FormUse::Read ? "input" : "output") + ", which has no extension to tell the form");
    }
    if (const Form* form = FormOfExtension(path, forms)) return *form;
    throw ToolError("give --format " + choices + ": the extension of " + path + " names no form (" +
                    Joined(Extensions(forms), ", ", " or ") + " would)");
}
