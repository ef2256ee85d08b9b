#pragma once

#include <functional>
#include <memory>
#include <string>

#include "model/MouseEvent.h"

// How a recording ended: Esc, a signal or the console's close, or trouble (the display lost).
enum class RecordEnd { Escape, Signal, Trouble };

// The system's side of `mevtool record`: sees every cursor move and left or right button press
// and release on the desktop, passes them on unchanged, and takes Esc for itself.
class RecordSession {
public:
    virtual ~RecordSession() = default;
    // Records until Esc, a signal or trouble; calls sink(event) for each event, in order, on the recording thread; times in ms from the start of the recording.
    virtual RecordEnd Record(const std::function<void(const MouseEvent&)>& sink) = 0;
    virtual std::string TroubleReason() const = 0;
    virtual void RequestStop() = 0;
};

// Opens this system's session; ToolError (exit status 2) saying why when nothing can be recorded.
std::unique_ptr<RecordSession> OpenRecordSession();
