#pragma once

#include <functional>
#include <memory>
#include <string>

#include "model/MouseEvent.h"

// How a recording ended.
enum class RecordEnd { Escape, Signal, Trouble };

// The system's side of `mevtool record`: every cursor move and left or right button press and
// release on the desktop, whatever window it goes to, passed on unchanged. Esc (also with
// Shift, Ctrl or Alt held) ends it and is swallowed; so do Ctrl+C and the signals that end a
// program. While it lives it shows what the system shows while Pelagon records.
class RecordSession {
public:
    virtual ~RecordSession() = default;
    // Records until Esc, a signal or trouble; calls sink(event) for each event, in order, on
    // the recording thread; times in ms from the start of the recording.
    virtual RecordEnd Record(const std::function<void(const MouseEvent&)>& sink) = 0;
    // Why Trouble ended it, for the message.
    virtual std::string TroubleReason() const = 0;
    // Ends the recording as Esc would.
    virtual void RequestStop() = 0;
};

// Opens this system's session; ToolError (exit status 2) saying why when nothing can be
// recorded, in which case nothing was recorded.
std::unique_ptr<RecordSession> OpenRecordSession();
