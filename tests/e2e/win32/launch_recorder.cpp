// A stand-in for wsl.exe: appends one line to the file named by TARNWICK_TEST_LAUNCH_LOG with
// its own path and the arguments its command line splits into, separated by "|", and exits
// with status 0. Copies of it are placed where the program must and must not look.

// windows.h first: the other Windows headers rely on what it defines.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>

int main() {
    wchar_t log_path[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"TARNWICK_TEST_LAUNCH_LOG", log_path, MAX_PATH) == 0) {
        return 2;
    }
    wchar_t own_path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, own_path, MAX_PATH);

    std::wstring line = own_path;
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i) {
        line += L'|';
        line += arguments[i];
    }
    ::LocalFree(static_cast<void*>(arguments));
    line += L'\n';

    const int size = ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), text.data(), size,
                          nullptr, nullptr);
    const HANDLE log = ::CreateFileW(log_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) {
        return 3;
    }
    DWORD written = 0;
    ::WriteFile(log, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(log);
    return 0;
}
