#include "mevtool/record/RecordTarget.h"

#include "mevtool/ToolError.h"
#include "mevtool/io/ToolFiles.h"
#include "mevtool/system/SafeFileWrite.h"
#include "mevtool/verbs/Verbs.h"
#include "model/Archive.h"

namespace {

// The bytes a .mev of `scripts` takes: a count, then per script a count and its events.
std::uint64_t MevSize(const ScriptList& scripts) {
    std::uint64_t size = 4;
    for (const MouseScript& script : scripts) size += 4 + 16 * static_cast<std::uint64_t>(script.size());
    return size;
}

ScriptList ReadListToAppendTo(VerbContext& context, const std::string& path) {
    const MevFileContents contents = ReadMevFile(context, path);
    if (contents.result != MevLoadResult::Ok) {
        throw ToolError(path, DescribeTruncation(contents) + ", so it is not a complete .mev list to add to");
    }
    // Load ignores bytes after the last script; the recording would take their place.
    const std::uint64_t used = MevSize(contents.scripts);
    if (contents.byteCount > used) {
        throw ToolError(path, std::to_string(contents.byteCount - used) +
                                  " bytes follow its last script, which --append would lose");
    }
    return contents.scripts;
}

// A write that stops just before the first byte: it reaches that point only when the safe
// write has accepted the target and made its new file beside it, which it then removes.
void CheckWritable(const std::string& path) {
    bool accepted = false;
    std::string reason;
    WriteFileSafely(
        path,
        [&accepted](ByteSink&) {
            accepted = true;
            return false;
        },
        reason);
    if (accepted) return;
    if (reason == kNotARegularFile) reason += " (a device or a pipe); for standard output give -";
    throw ToolError(path, "cannot record into it: " + reason);
}

}  // namespace

RecordTarget CheckRecordTarget(VerbContext& context, const std::string& path, bool append) {
    if (path.empty()) throw ToolError("give a file name, or - for standard output");
    RecordTarget target;
    target.path = path;
    target.toStandardOutput = path == "-" || (context.streams.namesOut && context.streams.namesOut(path));
    if (target.toStandardOutput) {
        if (append) throw ToolError("--append adds to a .mev file; standard output holds none to add to");
        if (context.streams.outIsTerminal) {
            throw ToolError("standard output is a terminal, which shows no .mev file; give a FILE, or send it "
                            "to a file or a pipe");
        }
        target.path = "-";
        return target;
    }
    if (append) target.earlier = ReadListToAppendTo(context, path);
    CheckWritable(path);
    return target;
}

void WriteRecording(VerbContext& context, const RecordTarget& target, const MouseScript& recording) {
    ScriptList scripts = target.earlier;
    scripts.push_back(recording);
    OutputTarget output;
    output.path = target.path;
    WriteMevOutput(context, output, {}, scripts);
}
