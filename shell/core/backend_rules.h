#pragma once

// Rules of the backend interface (shell/core/backend.h) that every backend keeps the same way,
// written once: how exit() and run() settle the loop's exit code, and when the shell's own
// scheme may still be registered.

#include "shell/core/backend.h"
#include "shell/core/result.h"

#include <optional>
#include <string>

namespace shell {

// The exit code of a backend's event loop. The first exit() wins, as the loop ends on the first
// request; an exit() before run() makes that run return at once with the code, without calling
// on_ready; a loop that ends without exit() ends with 0. Each run consumes the code it returns.
//
//     int run(std::function<void()> on_ready) override {
//         if (const auto code = m_exit.start()) { return *code; }
//         on_ready();
//         ... the platform's loop ...
//         return m_exit.finish();
//     }
//     void exit(int code) override {
//         if (m_exit.request(code)) { ... wake the platform's loop ... }
//     }
class LoopExit {
public:
    // The loop is about to start: the code of an exit() that came first, which the run returns
    // at once instead; otherwise the loop is running from now on.
    std::optional<int> start();
    // Records the code unless an earlier one is waiting. True when the backend must wake its
    // running loop to end it; false when a code was asked for already or no loop runs (the next
    // run then returns the code at once).
    bool request(int code);
    // The loop has ended: the code it ends with.
    int finish();

    bool running() const { return m_running; }

private:
    std::optional<int> m_code;
    bool m_running = false;
};

// The shell's own scheme, as Backend::register_asset_scheme gives it: held until the first web
// view is made, which takes it; once a web view exists it can no longer be registered, since
// web views made before would not know it.
class AssetSchemeRegistration {
public:
    static constexpr const char* too_late_message =
        "the shell's own scheme must be registered before the first web view";

    // Fails, keeping what was registered, once the first web view is made.
    Result<void> register_scheme(std::string scheme, AssetRequestHandler handler);

    // What the first web view must serve: nothing when the shell has no scheme of its own.
    // Stays readable, so that a first web view that could not be made can be tried again.
    const std::string& scheme() const { return m_scheme; }
    const AssetRequestHandler& handler() const { return m_handler; }
    bool registered() const { return static_cast<bool>(m_handler); }

    // The first web view was made: registrations fail from now on.
    void close() { m_closed = true; }

private:
    std::string m_scheme;
    AssetRequestHandler m_handler;
    bool m_closed = false;
};

} // namespace shell
