#pragma once

#include <windows.h>

// One owner for each kind of handle: a move-only value that closes what it holds when it goes
// or is given another. Its policy names the handle's type, the value that stands for "none" and
// the function that closes it.
//
// Most handles are "none" at null, but CreateFileW reports a failure as INVALID_HANDLE_VALUE
// (which is also the current process's pseudo handle), so files have a policy of their own:
// mixing the two would close a handle that is not there or keep one that is.
template <typename Policy>
class UniqueOwner {
public:
    using Handle = typename Policy::Handle;

    UniqueOwner() noexcept = default;
    explicit UniqueOwner(Handle handle) noexcept : m_handle(handle) {}
    ~UniqueOwner() { reset(); }
    UniqueOwner(UniqueOwner&& other) noexcept : m_handle(other.release()) {}
    // Taken before anything is closed, so a move onto itself keeps the handle.
    UniqueOwner& operator=(UniqueOwner&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueOwner(const UniqueOwner&) = delete;
    UniqueOwner& operator=(const UniqueOwner&) = delete;

    Handle get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != Policy::Invalid(); }

    // Closes what is held and holds `handle` instead. The thread's last error stays as it was,
    // so a clean-up on the way out of a failure leaves the failure's cause to be read.
    void reset(Handle handle = Policy::Invalid()) noexcept {
        const DWORD lastError = ::GetLastError();
        close();
        m_handle = handle;
        ::SetLastError(lastError);
    }

    // Hands what is held to the caller, who closes it; this holds nothing after.
    Handle release() noexcept {
        const Handle handle = m_handle;
        m_handle = Policy::Invalid();
        return handle;
    }

    // For a caller that reports a failed close (a file's last data may be lost there): closes
    // now, false when the system's close failed, with its last error. Holds nothing after.
    bool close() noexcept {
        if (!*this) return true;
        return Policy::Close(release());
    }

private:
    Handle m_handle = Policy::Invalid();
};

// Events, threads, processes and waitable timers: none at null.
struct KernelHandlePolicy {
    using Handle = HANDLE;
    static Handle Invalid() noexcept { return nullptr; }
    static bool Close(Handle handle) noexcept { return ::CloseHandle(handle) != FALSE; }
};
using UniqueHandle = UniqueOwner<KernelHandlePolicy>;

// Files, devices and pipes opened by CreateFileW: none at INVALID_HANDLE_VALUE.
struct FileHandlePolicy {
    using Handle = HANDLE;
    static Handle Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool Close(Handle handle) noexcept { return ::CloseHandle(handle) != FALSE; }
};
using UniqueFileHandle = UniqueOwner<FileHandlePolicy>;

// A hook from SetWindowsHookExW: none at null; closing it removes the hook.
struct HookPolicy {
    using Handle = HHOOK;
    static Handle Invalid() noexcept { return nullptr; }
    static bool Close(Handle hook) noexcept { return ::UnhookWindowsHookEx(hook) != FALSE; }
};
using UniqueHook = UniqueOwner<HookPolicy>;
