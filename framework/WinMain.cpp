#include <windows.h>

#include "framework/WinApp.h"

// The process's entry point: the application object does all its work in InitInstance.
// The program runs no message loop of its own after it, so a FALSE result simply ends
// the process.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    CWinApp* app = AfxGetApp();
    if (app != nullptr) app->InitInstance();
    return 0;
}
