#include "framework/Dialog.h"

#include "framework/WinApp.h"

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    if (control.m_hWnd == nullptr) control.m_hWnd = pDX->m_pDlgWnd->GetDlgItem(id);
}

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
    // Like any modal window, a dialog without a parent is owned by the main window,
    // which stays disabled while it runs.
    HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->GetSafeHwnd() : nullptr;
    if (owner == nullptr) {
        CWnd* main = AfxGetMainWnd();
        if (main != nullptr && main != this) owner = main->GetSafeHwnd();
    }

    m_ending = false;
    m_result = -1;
    HWND hwnd = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_templateId),
                                     owner, DialogProc, reinterpret_cast<LPARAM>(this));
    if (hwnd == nullptr) return -1;

    const bool disableOwner = owner != nullptr && ::IsWindowEnabled(owner);
    if (disableOwner) ::EnableWindow(owner, FALSE);
    // A template without WS_VISIBLE is shown once, as the system's modal dialogs do.
    if (!m_ending && !::IsWindowVisible(hwnd)) ::ShowWindow(hwnd, SW_SHOWNORMAL);

    MSG message;
    while (!m_ending) {
        BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == -1) break;
        if (got == 0) {
            // Leave WM_QUIT for whoever runs the loop outside this one.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (!AfxPreTranslateMessage(&message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }

    // Re-enable the owner before this window goes, so activation returns to it.
    if (disableOwner) ::EnableWindow(owner, TRUE);
    if (m_hWnd != nullptr) ::DestroyWindow(m_hWnd);
    return m_result;
}

void CDialog::EndDialog(INT_PTR result) {
    m_result = result;
    m_ending = true;
    // Wake the loop in case this was called from outside a message it dispatched.
    if (m_hWnd != nullptr) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* message) {
    // Tab, arrows, Enter and Esc work as in any dialog.
    return ::IsDialogMessageW(m_hWnd, message);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

bool CDialog::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDOK:
            OnOK();
            return true;
        case IDCANCEL:
            OnCancel();
            return true;
        default:
            break;
        }
    }
    return false;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CDialog* self = nullptr;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<CDialog*>(lParam);
        self->BindHandle(hwnd);
    } else {
        self = static_cast<CDialog*>(FromHandlePermanent(hwnd));
    }
    if (self == nullptr) return FALSE;

    INT_PTR answer = FALSE;
    // No exception may unwind into the dialog manager.
    try {
        if (message == WM_INITDIALOG) {
            answer = self->OnInitDialog();
        } else {
            LRESULT result = 0;
            if (self->OnMessage(message, wParam, lParam, result)) {
                switch (message) {
                // These few messages answer through the return value itself.
                case WM_QUERYDRAGICON:
                case WM_CTLCOLORMSGBOX:
                case WM_CTLCOLOREDIT:
                case WM_CTLCOLORLISTBOX:
                case WM_CTLCOLORBTN:
                case WM_CTLCOLORDLG:
                case WM_CTLCOLORSCROLLBAR:
                case WM_CTLCOLORSTATIC:
                case WM_COMPAREITEM:
                case WM_VKEYTOITEM:
                case WM_CHARTOITEM:
                    answer = static_cast<INT_PTR>(result);
                    break;
                default:
                    ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
                    answer = TRUE;
                    break;
                }
            }
        }
    } catch (...) {
        answer = FALSE;
    }
    if (message == WM_NCDESTROY) self->UnbindHandle();
    return answer;
}
