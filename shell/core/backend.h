#pragma once

#include "shell/core/asset_origin.h"
#include "shell/core/types.h"
#include "shell/core/window_description.h"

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

// One native window with its web view. Every operation can fail and says why.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;

    virtual Result<PhysicalSize> inner_size() = 0;
    virtual Result<PhysicalPosition> outer_position() = 0;
    virtual Result<bool> is_maximized() = 0;
    virtual Result<bool> is_minimized() = 0;
    virtual Result<bool> is_visible() = 0;
    virtual Result<bool> is_decorated() = 0;
    virtual Result<bool> is_fullscreen() = 0;
    virtual Result<double> scale_factor() = 0;
    virtual Result<std::vector<Monitor>> available_monitors() = 0;

    virtual Result<void> set_decorations(bool decorated) = 0;
    virtual Result<void> set_outer_position(PhysicalPosition position) = 0;
    virtual Result<void> set_inner_size(PhysicalSize size) = 0;
    virtual Result<void> maximize() = 0;
    virtual Result<void> unmaximize() = 0;
    virtual Result<void> minimize() = 0;
    virtual Result<void> set_fullscreen(bool fullscreen) = 0;
    // Maps the window (and takes it out of the minimised state) without asking for focus.
    virtual Result<void> show() = 0;
    // Raises the window and gives it the keyboard focus.
    virtual Result<void> set_focus() = 0;
    // Starts a native move that follows the pointer while the primary button is held.
    virtual Result<void> start_dragging() = 0;
    // Destroys the native window; the backend reports Destroyed when it is gone.
    virtual Result<void> destroy() = 0;
};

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
