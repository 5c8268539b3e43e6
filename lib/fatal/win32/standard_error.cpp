#include "lib/fatal/standard_error.h"

#include <algorithm>
#include <windows.h>

namespace fatal {

void write_standard_error(std::string_view text) {
    // A program of the GUI subsystem normally has no standard error handle; one started with
    // its stream redirected (a test, a script) has one.
    const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1U << 30U));
        DWORD written = 0;
        if (::WriteFile(handle, data, chunk, &written, nullptr) == FALSE || written == 0) {
            return;
        }
        data += written;
        left -= written;
    }
}

} // namespace fatal
