#pragma once

#include "framework/WinApp.h"

// The application: runs the main dialog and ends the process when it closes.
class CPelagonApp : public CWinApp {
public:
    CPelagonApp();
    BOOL InitInstance() override;
};

extern CPelagonApp theApp;
