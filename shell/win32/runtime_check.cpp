#include "shell/win32/runtime_check.h"

// windows.h first: the other Windows headers rely on what it defines.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

#include <array>
#include <string_view>

namespace shell::win32 {
namespace {

// The WebView2 runtime's client id, as Microsoft documents it for detecting an installation.
constexpr std::wstring_view client_key =
    L"Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

constexpr std::wstring_view download_page =
    L"https://developer.microsoft.com/microsoft-edge/webview2/";

std::optional<std::wstring> registry_text(HKEY root, const std::wstring& key, const wchar_t* name) {
    DWORD size = 0;
    if (::RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        size < sizeof(wchar_t)) {
        return std::nullopt;
    }
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text.data(), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The size counts the terminating NUL.
    text.resize(size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}

HRESULT CALLBACK on_dialog_notification(HWND window, UINT notification, WPARAM, LPARAM detail,
                                        LONG_PTR) {
    if (notification == TDN_HYPERLINK_CLICKED) {
        // The text's only link is the download page; nothing else the dialog could hand over is
        // opened.
        // The notification carries the link's text as an integer-sized pointer.
        const std::wstring_view link(reinterpret_cast<const wchar_t*>(detail));
        if (link == download_page) {
            ::ShellExecuteW(window, L"open", link.data(), nullptr, nullptr, SW_SHOWNORMAL);
        }
    }
    return S_OK;
}

} // namespace

std::optional<std::wstring> installed_webview_runtime_version() {
    const std::wstring machine_32_bit = L"SOFTWARE\\WOW6432Node\\" + std::wstring(client_key);
    const std::wstring machine = L"SOFTWARE\\" + std::wstring(client_key);
    const std::wstring user = L"Software\\" + std::wstring(client_key);
    const std::array<std::pair<HKEY, const std::wstring*>, 3> places = {{
        {HKEY_LOCAL_MACHINE, &machine_32_bit},
        {HKEY_LOCAL_MACHINE, &machine},
        {HKEY_CURRENT_USER, &user},
    }};
    for (const auto& [root, key] : places) {
        auto version = registry_text(root, *key, L"pv");
        if (version && !version->empty() && *version != L"0.0.0.0") {
            return version;
        }
    }
    return std::nullopt;
}

void show_missing_webview_runtime_dialog() {
    const std::wstring text =
        L"Could not find the WebView2 Runtime.\n\n"
        L"Make sure it is installed, or download it from <A HREF=\"" +
        std::wstring(download_page) + L"\">" + std::wstring(download_page) +
        L"</A>.\n\n"
        L"You may have it installed on another user account, but it is not available for this "
        L"one.";
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = L"Error";
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    config.pfCallback = on_dialog_notification;

    // The task dialog is in version 6 of the common controls, which the program's manifest
    // asks for; it is looked up, so that a program without that manifest still starts and says
    // the same in a plain message box.
    using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    TaskDialogIndirectFunction task_dialog = nullptr;
    if (const HMODULE controls =
            ::LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        controls != nullptr) {
        // Through void(*)() so that the compiler sees a deliberate change of function type.
        const auto any =
            reinterpret_cast<void (*)()>(::GetProcAddress(controls, "TaskDialogIndirect"));
        task_dialog = reinterpret_cast<TaskDialogIndirectFunction>(any);
    }
    if (task_dialog != nullptr && SUCCEEDED(task_dialog(&config, nullptr, nullptr, nullptr))) {
        return;
    }
    const std::wstring plain =
        L"Could not find the WebView2 Runtime.\n\nMake sure it is installed, or download it from " +
        std::wstring(download_page) +
        L".\n\nYou may have it installed on another user account, but it is not available for "
        L"this one.";
    ::MessageBoxW(nullptr, plain.c_str(), L"Error", MB_OK | MB_ICONERROR);
}

} // namespace shell::win32
