#include "mevtool/play/ConsoleControlHandler.h"

#include <windows.h>

#include <utility>

#include "mevtool/play/ConsoleStop.h"

// ConsoleStop copies Win32's numbers so that it builds natively; here each copy is held to its
// original.
static_assert(ConsoleControlValues::kCtrlC == CTRL_C_EVENT, "CTRL_C_EVENT");
static_assert(ConsoleControlValues::kCtrlBreak == CTRL_BREAK_EVENT, "CTRL_BREAK_EVENT");
static_assert(ConsoleControlValues::kCtrlClose == CTRL_CLOSE_EVENT, "CTRL_CLOSE_EVENT");
static_assert(ConsoleControlValues::kCtrlLogoff == CTRL_LOGOFF_EVENT, "CTRL_LOGOFF_EVENT");
static_assert(ConsoleControlValues::kCtrlShutdown == CTRL_SHUTDOWN_EVENT, "CTRL_SHUTDOWN_EVENT");

namespace {

// Never destroyed: a handler may still be leaving its wait while the program's exit runs the
// destructors, before the system ends the handler's thread.
ConsoleStop& TheConsoleStop() {
    static ConsoleStop* const stop = new ConsoleStop;
    return *stop;
}

// After Ctrl+C or Ctrl+Break the program finishes the activity and ends by itself; after a
// close, a logoff or a shutdown the system ends the process as soon as this returns.
BOOL WINAPI OnConsoleControl(DWORD controlType) {
    TheConsoleStop().Answer(controlType);
    return TRUE;
}

}  // namespace

void InstallConsoleControlHandler(std::function<void()> requestStop) {
    TheConsoleStop().Attach(std::move(requestStop));
    ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

void RemoveConsoleControlHandler() {
    TheConsoleStop().Released();
    ::SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
}
