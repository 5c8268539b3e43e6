#pragma once

#include "shell/core/asset_origin.h"
#include "shell/core/geometry.h"
#include "shell/core/result.h"
#include "shell/core/window_description.h"
#include "shell/core/window_event.h"
#include "shell/core/window_operations.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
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
// here, once for every backend: a backend implements the protected *_impl operations
// (shell/core/window_operations.h lists them), which run only while is_alive() holds, and
// is_alive() itself.
class WindowBackend {
public:
    static constexpr const char* destroyed_window_message = "the window has been destroyed";

    virtual ~WindowBackend() = default;

#define SHELL_CHECKED_OPERATION(type, name, parameters, arguments)                                 \
    type name parameters {                                                                         \
        return if_alive([&] { return name##_impl arguments; });                                    \
    }
    SHELL_WINDOW_OPERATIONS(SHELL_CHECKED_OPERATION)
#undef SHELL_CHECKED_OPERATION

    // Destroys the native window; the backend reports Destroyed when it is gone.
    Result<void> destroy() {
        return if_alive([&] { return destroy_impl(); });
    }

    // A close asked for by the shell (the page's own close command), as the system's close
    // button asks: true when the backend asks the window's page first and reports
    // CloseRequested itself once the page agrees; false when the shell reports it now.
    bool ask_page_to_close() {
        return is_alive() && ask_page_to_close_impl();
    }

protected:
    // Whether the native window still exists: false once it was destroyed, by destroy() or by
    // anything else.
    virtual bool is_alive() const = 0;

#define SHELL_BACKEND_OPERATION(type, name, parameters, arguments)                                 \
    virtual type name##_impl parameters = 0;
    SHELL_WINDOW_OPERATIONS(SHELL_BACKEND_OPERATION)
#undef SHELL_BACKEND_OPERATION
    virtual Result<void> destroy_impl() = 0;
    // A backend whose page can hold a close (an unload guard) asks it; the others do not.
    virtual bool ask_page_to_close_impl() {
        return false;
    }

private:
    // Runs the operation of a window whose native window still exists.
    template <typename Operation>
    auto if_alive(Operation operation) -> decltype(operation()) {
        if (!is_alive()) {
            return fail(destroyed_window_message);
        }
        return operation();
    }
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

    // What the shell does when the system ends the session (a logoff, a restart): the system
    // ends the process soon after it has told the program, without the event loop's end. A
    // backend whose system tells it calls end_session() then, before it lets the system go on.
    void on_session_end(std::function<void()> handler) { m_session_end = std::move(handler); }

protected:
    // Runs the shell's handler, once.
    void end_session() {
        if (auto handler = std::exchange(m_session_end, nullptr)) {
            handler();
        }
    }

private:
    std::function<void()> m_session_end;
};

// Opens the platform's backend (on Linux: connects to the display). Each backend library
// defines its own; the program uses the platform's.
using BackendFactory =
    std::function<Result<std::unique_ptr<Backend>>(const std::string& identifier)>;

} // namespace shell
