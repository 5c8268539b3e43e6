#pragma once

#include "shell/core/asset_origin.h"
#include "shell/core/geometry.h"
#include "shell/core/result.h"
#include "shell/core/window_description.h"
#include "shell/core/window_event.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace shell {

// A command that a page sent through the page-command bridge, with what the backend itself
// knows of the sender: the address of the top-level page as recorded when its load
// committed. Nothing the page's message claims about itself is used.
struct PageRequest {
    // The page's string whole, in WTF-8 (lib/unicode/wtf8.h): a NUL or a lone surrogate in it
    // is kept, so that the shell judges the name the page sent and not a part of it.
    std::string command;
    std::string page_url;
};

// Settles the page's promise: a JSON value to resolve it with, or an error message to reject
// it with. Called exactly once.
using PageReply = std::function<void(Result<std::string>)>;

// How a backend reports to the shell about one window.
struct WindowCallbacks {
    std::function<void(const WindowEvent&)> on_event;
    std::function<void(PageRequest, PageReply)> on_page_request;
};

// One native window with its web view. Every operation can fail and says why; every operation of
// a window whose native window is gone fails with destroyed_window_message. That check is made
// here, once for every backend: a backend implements the protected *_impl operations, which run
// only while is_alive() holds, and is_alive() itself.
class WindowBackend {
public:
    static constexpr const char* destroyed_window_message = "the window has been destroyed";

    virtual ~WindowBackend() = default;

    Result<PhysicalSize> inner_size();
    Result<PhysicalPosition> outer_position();
    Result<bool> is_maximized();
    Result<bool> is_minimized();
    Result<bool> is_visible();
    Result<bool> is_decorated();
    Result<bool> is_fullscreen();
    Result<double> scale_factor();
    Result<std::vector<Monitor>> available_monitors();

    Result<void> set_decorations(bool decorated);
    Result<void> set_outer_position(PhysicalPosition position);
    Result<void> set_inner_size(PhysicalSize size);
    Result<void> maximize();
    Result<void> unmaximize();
    Result<void> minimize();
    Result<void> set_fullscreen(bool fullscreen);
    // Maps the window (and takes it out of the minimised state) without asking for focus.
    Result<void> show();
    // Raises the window and gives it the keyboard focus.
    Result<void> set_focus();
    // Starts a native move that follows the pointer while the primary button is held.
    Result<void> start_dragging();
    // Destroys the native window; the backend reports Destroyed when it is gone.
    Result<void> destroy();

protected:
    // Whether the native window still exists: false once it was destroyed, by destroy() or by
    // anything else.
    virtual bool is_alive() const = 0;

    virtual Result<PhysicalSize> inner_size_impl() = 0;
    virtual Result<PhysicalPosition> outer_position_impl() = 0;
    virtual Result<bool> is_maximized_impl() = 0;
    virtual Result<bool> is_minimized_impl() = 0;
    virtual Result<bool> is_visible_impl() = 0;
    virtual Result<bool> is_decorated_impl() = 0;
    virtual Result<bool> is_fullscreen_impl() = 0;
    virtual Result<double> scale_factor_impl() = 0;
    virtual Result<std::vector<Monitor>> available_monitors_impl() = 0;
    virtual Result<void> set_decorations_impl(bool decorated) = 0;
    virtual Result<void> set_outer_position_impl(PhysicalPosition position) = 0;
    virtual Result<void> set_inner_size_impl(PhysicalSize size) = 0;
    virtual Result<void> maximize_impl() = 0;
    virtual Result<void> unmaximize_impl() = 0;
    virtual Result<void> minimize_impl() = 0;
    virtual Result<void> set_fullscreen_impl(bool fullscreen) = 0;
    virtual Result<void> show_impl() = 0;
    virtual Result<void> set_focus_impl() = 0;
    virtual Result<void> start_dragging_impl() = 0;
    virtual Result<void> destroy_impl() = 0;
};

// The operations check once, for every backend, that the native window still exists.

namespace detail {

// Runs the operation of a window whose native window still exists.
template <typename Operation>
inline auto if_alive(bool alive, Operation operation) -> decltype(operation()) {
    if (!alive) {
        return fail(WindowBackend::destroyed_window_message);
    }
    return operation();
}

} // namespace detail

inline Result<PhysicalSize> WindowBackend::inner_size() {
    return detail::if_alive(is_alive(), [&] { return inner_size_impl(); });
}

inline Result<PhysicalPosition> WindowBackend::outer_position() {
    return detail::if_alive(is_alive(), [&] { return outer_position_impl(); });
}

inline Result<bool> WindowBackend::is_maximized() {
    return detail::if_alive(is_alive(), [&] { return is_maximized_impl(); });
}

inline Result<bool> WindowBackend::is_minimized() {
    return detail::if_alive(is_alive(), [&] { return is_minimized_impl(); });
}

inline Result<bool> WindowBackend::is_visible() {
    return detail::if_alive(is_alive(), [&] { return is_visible_impl(); });
}

inline Result<bool> WindowBackend::is_decorated() {
    return detail::if_alive(is_alive(), [&] { return is_decorated_impl(); });
}

inline Result<bool> WindowBackend::is_fullscreen() {
    return detail::if_alive(is_alive(), [&] { return is_fullscreen_impl(); });
}

inline Result<double> WindowBackend::scale_factor() {
    return detail::if_alive(is_alive(), [&] { return scale_factor_impl(); });
}

inline Result<std::vector<Monitor>> WindowBackend::available_monitors() {
    return detail::if_alive(is_alive(), [&] { return available_monitors_impl(); });
}

inline Result<void> WindowBackend::set_decorations(bool decorated) {
    return detail::if_alive(is_alive(), [&] { return set_decorations_impl(decorated); });
}

inline Result<void> WindowBackend::set_outer_position(PhysicalPosition position) {
    return detail::if_alive(is_alive(), [&] { return set_outer_position_impl(position); });
}

inline Result<void> WindowBackend::set_inner_size(PhysicalSize size) {
    return detail::if_alive(is_alive(), [&] { return set_inner_size_impl(size); });
}

inline Result<void> WindowBackend::maximize() {
    return detail::if_alive(is_alive(), [&] { return maximize_impl(); });
}

inline Result<void> WindowBackend::unmaximize() {
    return detail::if_alive(is_alive(), [&] { return unmaximize_impl(); });
}

inline Result<void> WindowBackend::minimize() {
    return detail::if_alive(is_alive(), [&] { return minimize_impl(); });
}

inline Result<void> WindowBackend::set_fullscreen(bool fullscreen) {
    return detail::if_alive(is_alive(), [&] { return set_fullscreen_impl(fullscreen); });
}

inline Result<void> WindowBackend::show() {
    return detail::if_alive(is_alive(), [&] { return show_impl(); });
}

inline Result<void> WindowBackend::set_focus() {
    return detail::if_alive(is_alive(), [&] { return set_focus_impl(); });
}

inline Result<void> WindowBackend::start_dragging() {
    return detail::if_alive(is_alive(), [&] { return start_dragging_impl(); });
}

inline Result<void> WindowBackend::destroy() {
    return detail::if_alive(is_alive(), [&] { return destroy_impl(); });
}

enum class UserFolder { Config, LocalData };

// Answers a web view's request for an address of the shell's own scheme (the whole address).
using AssetRequestHandler = std::function<AssetResponse(std::string_view address)>;

// A platform's windowing system and event loop.
class Backend {
public:
    virtual ~Backend() = default;

    // Creates the window with its web view hidden, whatever the description says about
    // visibility: the shell shows it once the plugins have placed it, so that it appears only
    // once, already in place.
    virtual Result<std::unique_ptr<WindowBackend>>
    create_window(const WindowDescription& description, WindowCallbacks callbacks) = 0;
    // Runs the event loop: calls on_ready once when it starts, returns the code given to exit.
    virtual int run(std::function<void()> on_ready) = 0;
    // Ends the event loop with the code; it returns once the current event is handled.
    virtual void exit(int code) = 0;
    // The per-user base folder of the kind, before the application's identifier is joined.
    virtual Result<std::filesystem::path> user_folder(UserFolder kind) = 0;
    // Makes the scheme the shell's own, before the first window exists: every web view asks
    // the handler for the scheme's addresses, its pages are secure contexts, and pages of any
    // other scheme can neither load nor embed them.
    virtual Result<void> register_asset_scheme(const std::string& scheme,
                                               AssetRequestHandler handler) = 0;
};

// Opens the platform's backend (on Linux: connects to the display). Each backend library
// defines its own; the program uses the platform's.
using BackendFactory =
    std::function<Result<std::unique_ptr<Backend>>(const std::string& identifier)>;

} // namespace shell
