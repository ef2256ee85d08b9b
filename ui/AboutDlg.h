#pragma once

#include "framework/Dialog.h"
#include "res/resource.h"

// The About box: its OK button, Esc and its close box end it the standard way.
class CAboutDlg : public CDialogEx {
public:
    CAboutDlg() : CDialogEx(IDD_ABOUTBOX) {}
};
