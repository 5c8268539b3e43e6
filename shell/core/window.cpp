/*
 * Carries out the calls made on a window handle. Each call first takes a strong reference to the
 * window's shared state through lock() and fails if the window is gone. The listed operations then
 * go through with_backend to the native window, while the rest change the shared state or send the
 * app an event.
 */
#include "shell/core/app.h"
#include "shell/core/open_window.h"

#include <utility>

namespace shell {

Result<std::shared_ptr<OpenWindow>> Window::lock() const {
    auto state = m_state.lock();
    // The state can outlive its backend, so both are checked.
    if (!state || !state->backend) {
        return fail("the window \"" + m_label + "\" no longer exists");
    }
    return state;
}

template <typename Operation>
auto Window::with_backend(Operation operation) const
    -> decltype(operation(std::declval<WindowBackend&>())) {
    // Held in a local so that the state outlives the operation, even if that drops its other
    // owners.
    const auto state = SHELL_TRY(lock());
    return operation(*state->backend);
}

#define SHELL_WINDOW_OPERATION(type, name, parameters, arguments)                                  \
    type Window::name parameters const {                                                           \
        return with_backend([&](WindowBackend& backend) { return backend.name arguments; });       \
    }
SHELL_WINDOW_OPERATIONS(SHELL_WINDOW_OPERATION)
#undef SHELL_WINDOW_OPERATION

Result<void> Window::toggle_maximize() const {
    return SHELL_TRY(is_maximized()) ? unmaximize() : maximize();
}

Result<void> Window::close() const {
    const auto state = SHELL_TRY(lock());
    // The same road as the system's close button: the page is asked where the backend can ask
    // it, then the request, then the destruction.
    if (state->backend && state->backend->ask_page_to_close()) {
        return {};
    }
    // Success here means that the request was delivered, not that the window has closed.
    state->app->handle_window_event(m_label, window_event::CloseRequested{});
    return {};
}

Result<void> Window::on_event(Listener listener) const {
    const auto state = SHELL_TRY(lock());
    state->listeners.push_back(std::move(listener));
    return {};
}

Result<void> Window::keep_hidden() const {
    const auto state = SHELL_TRY(lock());
    state->keep_hidden = true;
    return {};
}

} // namespace shell
