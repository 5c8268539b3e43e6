#include "src/platform/environment.h"

#include "src/platform/win32/text.h"

#include <windows.h>

namespace tarnwick::platform {

std::optional<std::string> environment_variable(std::string_view name) {
    // The system compares names without regard to case.
    const std::wstring key = win32::widen(name);
    std::wstring value(64, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length =
            ::GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            // 0 is both "not set" and "set to the empty text"; the error code tells them apart.
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            // A value that is not valid UTF-16 is not a text the program can read: as if unset.
            return win32::narrow(value);
        }
        value.resize(length);
    }
}

} // namespace tarnwick::platform
