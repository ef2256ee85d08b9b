#include "mevtool/io/OutputFiles.h"

#include <CLI/CLI.hpp>

#include "mevtool/ToolError.h"
#include "mevtool/io/StreamSink.h"
#include "mevtool/system/InputPaths.h"
#include "mevtool/system/SafeFileWrite.h"
#include "mevtool/verbs/Verbs.h"
#include "model/MevFormat.h"

bool WritesStandardOutput(const VerbContext& context, const OutputTarget& target) {
    if (target.path.empty() && target.option != nullptr && target.option->count() > 0) {
        throw ToolError("-o: give a file name, or - for standard output");
    }
    if (target.path.empty() || target.path == "-") return true;
    return context.streams.namesOut && context.streams.namesOut(target.path);
}

void WriteOutput(VerbContext& context, const OutputTarget& target, const std::vector<std::string>& inputs,
                 OutputKind kind, const std::function<bool(ByteSink&)>& write) {
    if (WritesStandardOutput(context, target)) {
        if (kind == OutputKind::Mev && context.streams.outIsTerminal) {
            throw ToolError("standard output is a terminal, which shows no .mev file; give -o FILE, or send it "
                            "to a file or a pipe");
        }
        StreamSink sink(context.out);
        if (!write(sink) || !context.out.flush()) throw StandardOutputFailed();
        return;
    }
    if (!target.inPlace) {
        for (const std::string& input : inputs) {
            if (input != "-" && IsSameFile(input, target.path)) {
                throw ToolError(target.path, "this is an input file; give --in-place to replace it");
            }
        }
    }
    std::string reason;
    const FileMode mode = kind == OutputKind::Executable ? FileMode::Executable : FileMode::Plain;
    if (!WriteFileSafely(target.path, write, reason, mode)) {
        if (reason == kNotARegularFile) {
            reason += " (a device or a pipe, which the new file would replace); for standard output give -o - "
                      "or leave -o out";
        }
        throw ToolError(target.path, "cannot write: " + reason);
    }
}

void WriteMevOutput(VerbContext& context, const OutputTarget& target, const std::vector<std::string>& inputs,
                    const ScriptList& scripts) {
    WriteOutput(context, target, inputs, OutputKind::Mev, [&scripts](ByteSink& sink) { return WriteMev(scripts, sink); });
}

void WriteTextOutput(VerbContext& context, const OutputTarget& target, const std::vector<std::string>& inputs,
                     const std::string& text) {
    WriteOutput(context, target, inputs, OutputKind::Text, [&text](ByteSink& sink) {
        return sink.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    });
}
