/*
 * Runs the shell against an in-memory Display instead of a real windowing system. The factory
 * hands out a Backend that keeps a reference to the Display, so the Display must outlive both.
 * Window creation and scheme registration are logged there before a scripted failure is looked up,
 * so refused calls appear in the log too. Posted tasks run inside run(), one after another, until
 * the queue is empty or an exit code is set.
 */
#include "shell/headless/backend.h"

#include "shell/headless/window.h"

#include <map>
#include <utility>

namespace shell::headless {

class Backend final : public shell::Backend {
public:
    explicit Backend(Display& display) : m_display(display) {}

    Result<std::unique_ptr<WindowBackend>> create_window(const WindowDescription& description,
                                                         WindowCallbacks callbacks) override {
        m_display.calls.push_back("create " + description.label);
        if (m_display.create_failure) {
            return std::unexpected(*m_display.create_failure);
        }
        return std::make_unique<Window>(m_display, description, std::move(callbacks));
    }

    int run(std::function<void()> on_ready) override {
        m_display.calls.emplace_back("run");
        on_ready();
        while (!m_exit_code && !m_display.tasks.empty()) {
            // The task leaves the queue before it runs, because it may post more tasks; this same
            // loop then runs those as well.
            auto task = std::move(m_display.tasks.front());
            m_display.tasks.pop_front();
            task();
        }
        return m_exit_code.value_or(Display::idle_exit_code);
    }

    void exit(int code) override {
        m_display.calls.push_back("exit " + std::to_string(code));
        // The first code wins: exit(3) followed by exit(0) makes run() return 3, though both calls
        // are logged.
        if (!m_exit_code) {
            m_exit_code = code;
        }
    }

    Result<std::filesystem::path> user_folder(UserFolder kind) override {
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
        if (const auto found = m_display.failing_operations.find("register_asset_scheme");
            found != m_display.failing_operations.end()) {
            return std::unexpected(found->second);
        }
        if (!m_display.windows.empty()) {
            return fail("the shell's own scheme must be registered before the first window");
        }
        m_display.asset_scheme = scheme;
        m_display.asset_handler = std::move(handler);
        return {};
    }

private:
    Display& m_display;
    std::optional<int> m_exit_code;
};

Window* Display::window(std::string_view label) const {
    const auto found = windows.find(label);
    return found == windows.end() ? nullptr : found->second;
}

void Display::change_monitors(std::vector<Monitor> new_monitors) {
    monitors = std::move(new_monitors);
    // The new list is stored before the event, so a handler that asks for the monitors gets it.
    // The loop walks a copy of the map, whose iterators stay valid if a handler adds or removes an
    // entry.
    for (const auto& [label, window] : std::map(windows)) {
        window->fire(window_event::MonitorsChanged{});
    }
}

void Display::change_scale_factor(double new_scale_factor) {
    scale_factor = new_scale_factor;
    for (const auto& [label, window] : std::map(windows)) {
        window->fire(window_event::ScaleFactorChanged{new_scale_factor});
    }
}

BackendFactory Display::factory() {
    return [this](const std::string&) -> Result<std::unique_ptr<shell::Backend>> {
        calls.emplace_back("open");
        if (open_failure) {
            return std::unexpected(*open_failure);
        }
        return std::make_unique<Backend>(*this);
    };
}

} // namespace shell::headless
