#pragma once

#include <windows.h>

#include "framework/Wnd.h"

class CDialog;

// What DoDataExchange is given: the dialog, and which way data would flow.
class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Binds `control` to the dialog's control `id` the first time it is called.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

// A dialog run from a template in the program's resources. DoModal runs its own
// message loop so that every window's PreTranslateMessage sees messages first.
class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Creates the dialog, disables its owner, runs until EndDialog and destroys it.
    // -1 when the dialog cannot be created.
    INT_PTR DoModal();
    void EndDialog(INT_PTR result);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }

    BOOL PreTranslateMessage(MSG* message) override;

protected:
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange*) {}
    virtual void OnOK();
    virtual void OnCancel();

    // The dialog's message table. True when handled, with `result` as the answer; a
    // message left unhandled gets the dialog manager's default processing.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_templateId;
    CWnd* m_pParentWnd;
    bool m_ending = false;
    INT_PTR m_result = -1;
};

// The extended dialog's additions (background colours and images) are unused by this
// program, so the extended name is the plain dialog.
using CDialogEx = CDialog;
