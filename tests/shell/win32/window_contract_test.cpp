// The window contract against the Win32 window layer with real windows (under Wine: X windows
// managed by the display's window manager), without the web view that fills them.

#include "shell/win32/dpi.h"
#include "shell/win32/window.h"
#include "tests/shell/contract/window_contract.h"
#include "tests/shell/win32/message_pump.h"

#include <string>

namespace shell::contract {
namespace {

// Adapts the Win32 layer to the contract's maker interface, so that the shared tests can create
// windows, pump messages and query the system. Windows leave create as owning WindowBackend
// pointers, and the system queries cast them back to win32::Window for the native handle. The
// answers about frame and geometry then come from Win32 calls, not from the window's own methods.
// The maker keeps no state between calls.
class Win32Maker final : public WindowMaker {
public:
    // Awareness is set before create can run, since coordinates are physical pixels only for a
    // DPI-aware process.
    Win32Maker() { win32::use_per_monitor_dpi_awareness(); }

    std::optional<std::string> unavailable() const override {
        // Without a buffer the call returns the length needed, terminator included, so 0 means the
        // variable is not set.
        if (::GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) {
            return "needs an X display (scripts/with-display.sh)";
        }
        return std::nullopt;
    }

    Result<std::unique_ptr<WindowBackend>> create(const WindowDescription& description,
                                                  WindowCallbacks callbacks) override {
        auto created = win32::Window::create(description, std::move(callbacks));
        if (!created) {
            return std::unexpected(created.error());
        }
        return std::unique_ptr<WindowBackend>(std::move(*created));
    }

    bool pump_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit) override {
        return win32::testing::pump_messages_until(condition, limit);
    }

    double scale() const override {
        // The cast keeps the fraction: 144 dots an inch over 96 gives 1.5, where integer division
        // would give 1.
        return ::GetDpiForSystem() / static_cast<double>(USER_DEFAULT_SCREEN_DPI);
    }

    bool has_own_system() const override { return true; }

    // A frame is what lies between the window's outer rectangle and its client area.
    std::optional<bool> system_draws_frame(const WindowBackend& window,
                                           const WindowDescription&) override {
        // A backend of another type makes this reference cast throw std::bad_cast; a window
        // already closed has a null handle.
        const HWND handle = dynamic_cast<const win32::Window&>(window).handle();
        RECT outer{};
        RECT client{};
        if (handle == nullptr || ::GetWindowRect(handle, &outer) == FALSE ||
            ::GetClientRect(handle, &client) == FALSE) {
            return std::nullopt;
        }
        // A client rectangle starts at 0,0, so its right and bottom are already its width and
        // height.
        return outer.right - outer.left != client.right ||
               outer.bottom - outer.top != client.bottom;
    }

    std::optional<std::pair<PhysicalPosition, PhysicalSize>>
    system_geometry(const WindowBackend& window, const WindowDescription&) override {
        const HWND handle = dynamic_cast<const win32::Window&>(window).handle();
        RECT client{};
        POINT corner{};
        // The zeroed corner is the client area's top left, converted here in place to screen
        // coordinates.
        if (handle == nullptr || ::GetClientRect(handle, &client) == FALSE ||
            ::ClientToScreen(handle, &corner) == FALSE) {
            return std::nullopt;
        }
        return std::pair{PhysicalPosition{corner.x, corner.y},
                         PhysicalSize{static_cast<std::uint32_t>(client.right),
                                      static_cast<std::uint32_t>(client.bottom)}};
    }

    // The titles the contract gives are ASCII.
    bool system_has_window(const WindowDescription& description) override {
        // Each char is widened by itself, which would garble multi-byte UTF-8.
        const std::wstring title(description.title.begin(), description.title.end());
        // The null class name matches top-level windows of every class, hidden ones included.
        return ::FindWindowW(nullptr, title.c_str()) != nullptr;
    }

    void system_asks_to_close(const WindowBackend& window, const WindowDescription&) override {
        ::SendMessageW(dynamic_cast<const win32::Window&>(window).handle(), WM_CLOSE, 0, 0);
    }
};

INSTANTIATE_TEST_SUITE_P(Win32, WindowContract,
                         ::testing::Values(ContractBackend{
                             "UnderWine", [] { return std::make_unique<Win32Maker>(); }}),
                         ContractBackend::name_of);

} // namespace
} // namespace shell::contract
