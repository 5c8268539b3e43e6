#pragma once

// GLib calls the backend's signal handlers and callbacks from C. An exception unwinding through
// its frames would leave GLib's and GTK's state half-changed (a signal emission never finished,
// a main loop level never left), so none may leave a handler: each runs its body here.

#include <exception>
#include <glib.h>
#include <utility>

namespace shell::gtk {

namespace detail {

inline void log_escaped_exception(const char* handler) noexcept {
    try {
        throw;
    } catch (const std::exception& error) {
        g_warning("%s stopped by an exception: %s", handler, error.what());
    } catch (...) {
        g_warning("%s stopped by an exception", handler);
    }
}

} // namespace detail

// Runs the body of the handler named. When the body throws, the exception stops here and is
// logged, and the handler gives GLib on_failure: the value that lets the emission go on as if
// this handler had not been there, or the one that keeps a failure from doing harm.
template <typename Value, typename Body>
Value without_unwinding(const char* handler, Value on_failure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        detail::log_escaped_exception(handler);
        return on_failure;
    }
}

// The same for a handler that gives GLib nothing back.
template <typename Body>
void without_unwinding(const char* handler, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        detail::log_escaped_exception(handler);
    }
}

} // namespace shell::gtk
