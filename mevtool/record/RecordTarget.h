#pragma once

#include <string>

#include "model/MouseEvent.h"

struct VerbContext;

// Where `mevtool record` keeps what it records, checked before anything is recorded: nobody
// should record a minute of work to learn that it cannot be kept.
struct RecordTarget {
    // "-" for standard output.
    std::string path;
    bool toStandardOutput = false;
    // With --append, the scripts already in the file, which the recording follows.
    ScriptList earlier;
};

// Checks `path` as the safe write would take it (a folder, a missing folder, a read-only
// file or a device is refused) and, with `append`, reads it as a complete .mev list. Throws
// ToolError saying why it cannot be used.
RecordTarget CheckRecordTarget(VerbContext& context, const std::string& path, bool append);

// Writes the earlier scripts and the recording after them, as every verb writes a .mev.
void WriteRecording(VerbContext& context, const RecordTarget& target, const MouseScript& recording);
