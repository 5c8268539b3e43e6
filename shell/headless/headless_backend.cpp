/*
 * Simulates the shell's backend and its windows in memory, with one HeadlessDisplay as the shared
 * state. Windows enter themselves in the display's map when constructed and leave it when their
 * object goes, which is how the display finds them by label and sends them monitor and scale
 * changes. A window operation first logs itself and looks for a scripted failure, then changes the
 * window's fields and fires the matching events synchronously, before it returns. The display must
 * outlive the backends and windows, which hold references to it.
 */
#include "shell/headless/headless_backend.h"

#include <algorithm>
#include <cmath>

namespace shell::headless {

class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(HeadlessDisplay& display) : m_display(display) {}

    Result<std::unique_ptr<WindowBackend>> create_window(const WindowDescription& description,
                                                         WindowCallbacks callbacks) override {
        m_display.calls.push_back("create " + description.label);
        if (m_display.create_failure) {
            return std::unexpected(*m_display.create_failure);
        }
        return std::make_unique<HeadlessWindow>(m_display, description, std::move(callbacks));
    }

    int run(std::function<void()> on_ready) override {
        m_display.calls.emplace_back("run");
        // The ready callback runs before any task. If it calls exit(), the loop below runs none
        // and the queued tasks stay in the display.
        on_ready();
        while (!m_exit_code && !m_display.tasks.empty()) {
            // Moved out and popped before the call, because a task may post others to the same
            // queue; they run in this loop, after those already waiting.
            auto task = std::move(m_display.tasks.front());
            m_display.tasks.pop_front();
            task();
        }
        return m_exit_code.value_or(HeadlessDisplay::idle_exit_code);
    }

    void exit(int code) override {
        m_display.calls.push_back("exit " + std::to_string(code));
        // Later calls are logged but do not replace the first code: after exit(3) and exit(0),
        // run() returns 3.
        if (!m_exit_code) {
            m_exit_code = code;
        }
    }

    Result<std::filesystem::path> user_folder(UserFolder kind) override {
        // Every kind other than Config gets the local data folder.
        const auto& base =
            kind == UserFolder::Config ? m_display.config_base : m_display.local_data_base;
        if (!base) {
            return fail("no per-user folder is scripted");
        }
        return *base;
    }

    Result<void> register_asset_scheme(const std::string& scheme,
                                       AssetRequestHandler handler) override {
        m_display.calls.push_back("register_asset_scheme " + scheme);
        // The scripted failure is checked first and leaves the display's scheme and handler as
        // they were.
        if (const auto found = m_display.failing_operations.find("register_asset_scheme");
            found != m_display.failing_operations.end()) {
            return std::unexpected(found->second);
        }
        // A window counts until its object is destructed: one that was only closed through
        // destroy_impl() is still in the map and still blocks registration.
        if (!m_display.windows.empty()) {
            return fail("the shell's own scheme must be registered before the first window");
        }
        m_display.asset_scheme = scheme;
        m_display.asset_handler = std::move(handler);
        return {};
    }

private:
    HeadlessDisplay& m_display;
    std::optional<int> m_exit_code;
};

HeadlessWindow* HeadlessDisplay::window(std::string_view label) const {
    const auto found = windows.find(label);
    return found == windows.end() ? nullptr : found->second;
}

void HeadlessDisplay::change_monitors(std::vector<Monitor> new_monitors) {
    monitors = std::move(new_monitors);
    // Walks a copy of the map, so a handler that adds or removes an entry does not invalidate the
    // iteration. A window added meanwhile does not get this event.
    for (const auto& [label, window] : std::map(windows)) {
        window->fire(window_event::MonitorsChanged{});
    }
}

void HeadlessDisplay::change_scale_factor(double new_scale_factor) {
    // Stored before the events, so a handler that reads the scale gets the new one. The windows'
    // physical sizes are left as they are.
    scale_factor = new_scale_factor;
    for (const auto& [label, window] : std::map(windows)) {
        window->fire(window_event::ScaleFactorChanged{new_scale_factor});
    }
}

BackendFactory HeadlessDisplay::factory() {
    // The string argument is ignored. Each successful call makes a new backend with its own exit
    // code, while log, tasks and windows stay shared through the display.
    return [this](const std::string&) -> Result<std::unique_ptr<Backend>> {
        calls.emplace_back("open");
        if (open_failure) {
            return std::unexpected(*open_failure);
        }
        return std::make_unique<HeadlessBackend>(*this);
    };
}

HeadlessWindow::HeadlessWindow(HeadlessDisplay& display, const WindowDescription& description,
                               WindowCallbacks callbacks)
    : m_display(display), m_description(description), m_callbacks(std::move(callbacks)),
      m_position(display.placement), m_decorated(description.decorated) {
    // Descriptions give logical sizes, while the window keeps physical ones, rounded to the
    // nearest pixel: 333 at a scale of 1.25 is 416.25 and becomes 416.
    const auto physical = [&](double logical) {
        return static_cast<std::uint32_t>(std::lround(logical * display.scale_factor));
    };
    m_size = {physical(description.inner_size.width), physical(description.inner_size.height)};
    // A second window with the same label takes over the entry, so lookups then find the newer
    // one.
    m_display.windows[m_description.label] = this;
}

HeadlessWindow::~HeadlessWindow() {
    const auto found = m_display.windows.find(m_description.label);
    // The entry may belong to a newer window with the same label; only the window's own entry may
    // be erased.
    if (found != m_display.windows.end() && found->second == this) {
        m_display.windows.erase(found);
    }
}

std::optional<Error> HeadlessWindow::scripted_failure(std::string_view operation) {
    // Logged before the lookup, so a failing operation is in the log as well. The failure is keyed
    // by operation alone: it hits every window, and repeats until the test removes it.
    record(operation);
    const auto found = m_display.failing_operations.find(operation);
    if (found == m_display.failing_operations.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool HeadlessWindow::is_alive() const {
    return !m_destroyed;
}

void HeadlessWindow::record(std::string_view operation) {
    m_display.calls.push_back(std::string(operation) + " " + m_description.label);
}

void HeadlessWindow::fire(const WindowEvent& event) {
    if (m_callbacks.on_event) {
        m_callbacks.on_event(event);
    }
}

void HeadlessWindow::user_moves_to(PhysicalPosition position) {
    // The field changes before the event, so a handler that asks for the position gets the new
    // one. The event fires even if the position is the same.
    m_position = position;
    fire(window_event::Moved{position});
}

void HeadlessWindow::user_resizes_to(PhysicalSize size) {
    m_size = size;
    fire(window_event::Resized{size});
}

void HeadlessWindow::system_close() {
    // Only reports the request; the window stays alive until destroy_impl() is called.
    fire(window_event::CloseRequested{});
}

std::optional<Result<std::string>> HeadlessWindow::page_sends(std::string command,
                                                              std::string page_url) {
    std::optional<Result<std::string>> answer;
    m_callbacks.on_page_request(
        {std::move(command), std::move(page_url)},
        [&answer](Result<std::string> reply) { answer = std::move(reply); });
    return answer;
}

// Returns from the method that uses it, so it has to stand before any change of state: a scripted
// failure then leaves the window untouched and fires nothing.
#define HEADLESS_CHECK(operation)                                                                  \
    if (auto failure = scripted_failure(operation)) {                                              \
        return std::unexpected(*failure);                                                          \
    }

Result<PhysicalSize> HeadlessWindow::inner_size_impl() {
    HEADLESS_CHECK("inner_size");
    return m_size;
}
Result<PhysicalPosition> HeadlessWindow::outer_position_impl() {
    HEADLESS_CHECK("outer_position");
    return m_position;
}
Result<bool> HeadlessWindow::is_maximized_impl() {
    HEADLESS_CHECK("is_maximized");
    return m_maximized;
}
Result<bool> HeadlessWindow::is_minimized_impl() {
    HEADLESS_CHECK("is_minimized");
    return m_minimized;
}
Result<bool> HeadlessWindow::is_visible_impl() {
    HEADLESS_CHECK("is_visible");
    return m_visible;
}
Result<bool> HeadlessWindow::is_decorated_impl() {
    HEADLESS_CHECK("is_decorated");
    return m_decorated;
}
Result<bool> HeadlessWindow::is_fullscreen_impl() {
    HEADLESS_CHECK("is_fullscreen");
    return m_fullscreen;
}
Result<double> HeadlessWindow::scale_factor_impl() {
    HEADLESS_CHECK("scale_factor");
    return m_display.scale_factor;
}
Result<std::vector<Monitor>> HeadlessWindow::available_monitors_impl() {
    HEADLESS_CHECK("available_monitors");
    return m_display.monitors;
}
Result<void> HeadlessWindow::set_decorations_impl(bool decorated) {
    HEADLESS_CHECK("set_decorations");
    m_decorated = decorated;
    return {};
}
Result<void> HeadlessWindow::set_outer_position_impl(PhysicalPosition position) {
    HEADLESS_CHECK("set_outer_position");
    // Takes the same path as a move by the user, so the shell hears a Moved event for its own
    // request too.
    user_moves_to(position);
    return {};
}
Result<void> HeadlessWindow::set_inner_size_impl(PhysicalSize size) {
    HEADLESS_CHECK("set_inner_size");
    // Like a real system, the window never becomes smaller than its minimum size, at the
    // display's scale; each side is held on its own.
    if (const auto& minimum = m_description.min_inner_size) {
        const auto physical = [&](double logical) {
            return static_cast<std::uint32_t>(std::lround(logical * m_display.scale_factor));
        };
        // With a minimum of 400 by 300 at a scale of 1.5, the floor is 600 by 450, so a request
        // for 500 by 900 gives 600 by 900.
        size.width = std::max(size.width, physical(minimum->width));
        size.height = std::max(size.height, physical(minimum->height));
    }
    user_resizes_to(size);
    return {};
}
Result<void> HeadlessWindow::maximize_impl() {
    HEADLESS_CHECK("maximize");
    // A repeated request must stop here: going on would overwrite the saved place and size with
    // the monitor's, and unmaximize_impl() could no longer bring back the original ones.
    if (m_maximized) {
        return {};
    }
    // Like a window manager: the window moves to the corner of the monitor it is on (the
    // first one when it is on none) and fills it.
    m_restored = {m_position, m_size};
    m_maximized = true;
    // Handlers of this event still see the old place and size; Moved and Resized follow.
    fire(window_event::MaximizedChanged{true});
    const auto monitor = current_monitor();
    user_moves_to(monitor.position);
    user_resizes_to(monitor.size);
    return {};
}

Monitor HeadlessWindow::current_monitor() const {
    // The monitor the window's corner is on; the first one when it is on none.
    Monitor monitor;
    // With no monitors at all, a default-constructed Monitor is returned.
    if (!m_display.monitors.empty()) {
        monitor = m_display.monitors.front();
        for (const auto& candidate : m_display.monitors) {
            // Summed in 64 bits, so a monitor left of the origin or far to the right gives a
            // correct edge: x -1920 with width 1920 ends at 0.
            const auto right =
                static_cast<std::int64_t>(candidate.position.x) + candidate.size.width;
            const auto bottom =
                static_cast<std::int64_t>(candidate.position.y) + candidate.size.height;
            // The right and bottom edges are exclusive. With two 1920-wide monitors side by side,
            // a corner at x 1919 is on the first and one at 1920 on the second. If monitors
            // overlap, the first in the list wins.
            if (candidate.position.x <= m_position.x && m_position.x < right &&
                candidate.position.y <= m_position.y && m_position.y < bottom) {
                monitor = candidate;
                break;
            }
        }
    }
    return monitor;
}
Result<void> HeadlessWindow::unmaximize_impl() {
    HEADLESS_CHECK("unmaximize");
    if (!m_maximized) {
        return {};
    }
    m_maximized = false;
    fire(window_event::MaximizedChanged{false});
    if (m_restored) {
        // Goes back to where the window was before maximising; moves and resizes made while it was
        // maximised are dropped.
        user_moves_to(m_restored->first);
        user_resizes_to(m_restored->second);
    }
    return {};
}
Result<void> HeadlessWindow::minimize_impl() {
    HEADLESS_CHECK("minimize");
    if (!m_minimized) {
        m_minimized = true;
        // Focus is lost without an event of its own, and show_impl() does not give it back.
        m_focused = false;
        fire(window_event::MinimizedChanged{true});
    }
    return {};
}
Result<void> HeadlessWindow::set_fullscreen_impl(bool fullscreen) {
    HEADLESS_CHECK("set_fullscreen");
    // As with maximising, a repeated request must not save the full-screen geometry as the one to
    // return to.
    if (m_fullscreen == fullscreen) {
        return {};
    }
    // Like a window manager: full-screen, the window covers the monitor it is on, and it
    // returns to its place and size after.
    m_fullscreen = fullscreen;
    fire(window_event::FullscreenChanged{fullscreen});
    if (fullscreen) {
        // Kept apart from m_restored so the two states nest. A window of 800 by 600 at (100, 80),
        // maximised on a 1920 by 1080 monitor and then made full-screen, saves (0, 0) and 1920 by
        // 1080 here; leaving full-screen returns to that, and unmaximising afterwards to 800 by
        // 600 at (100, 80).
        m_windowed = {m_position, m_size};
        const auto monitor = current_monitor();
        user_moves_to(monitor.position);
        user_resizes_to(monitor.size);
    } else if (m_windowed) {
        user_moves_to(m_windowed->first);
        user_resizes_to(m_windowed->second);
    }
    return {};
}
Result<void> HeadlessWindow::show_impl() {
    HEADLESS_CHECK("show");
    m_visible = true;
    // Showing also restores a minimised window. Only that part fires an event; the change of
    // visibility does not.
    if (m_minimized) {
        m_minimized = false;
        fire(window_event::MinimizedChanged{false});
    }
    return {};
}
Result<void> HeadlessWindow::set_focus_impl() {
    HEADLESS_CHECK("set_focus");
    // Other windows keep their own flag, so several can report focus at once.
    m_focused = true;
    return {};
}
Result<void> HeadlessWindow::start_dragging_impl() {
    HEADLESS_CHECK("start_dragging");
    m_dragging = true;
    return {};
}
Result<void> HeadlessWindow::destroy_impl() {
    HEADLESS_CHECK("destroy");
    // Set before the event, so is_alive() is already false for its handlers. The object stays in
    // the display's map until its destructor runs.
    m_destroyed = true;
    m_visible = false;
    fire(window_event::Destroyed{});
    return {};
}

#undef HEADLESS_CHECK

} // namespace shell::headless
