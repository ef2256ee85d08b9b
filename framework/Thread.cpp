/*
 * Runs the procedure on a detached thread, so its UINT result is dropped and nobody can join it.
 */
#include "framework/Thread.h"

#include <system_error>
#include <thread>

bool AfxBeginThread(AFX_THREADPROC procedure, LPVOID parameter) {
    try {
        std::thread([procedure, parameter] { procedure(parameter); }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}
