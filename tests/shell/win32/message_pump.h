#pragma once

// The message loop of the Windows window tests: the window manager answers some requests on its
// own time, so a test dispatches the thread's messages while it waits, for a bounded time.

// windows.h first: the other Windows headers rely on what it defines.
// clang-format off
#include <windows.h>
// clang-format on

#include <chrono>
#include <functional>

namespace shell::win32::testing {

// Dispatches the thread's messages until the condition holds or the time is up; whether it held.
inline bool pump_messages_until(const std::function<bool()>& condition,
                                std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

} // namespace shell::win32::testing
