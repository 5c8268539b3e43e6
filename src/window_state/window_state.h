#pragma once

// The window-state plugin: every window reopens where and how the user left it. It keeps one
// record per window label in memory for the whole run, reads them from the per-user file when
// the shell initialises its plugins, applies a window's record while the window is still
// hidden, follows its moves and resizes, and writes all records back when the shell exits.
// Every failure is silent: the window then opens as on a first run.

#include "shell/core/app.h"
#include "shell/core/geometry.h"
#include "src/window_state/saved_window_state.h"

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwick {

inline constexpr std::string_view window_state_plugin_name = "window-state";
inline constexpr std::string_view window_state_file_name = ".window-state.json";

// Writes the bytes as the file's whole new content. The program's writer replaces the file
// atomically; tests give slow or failing ones.
using WindowStateFileWriter =
    std::function<shell::Result<void>(const std::filesystem::path& path, std::string_view bytes)>;

struct WindowStateSettings {
    std::string file_name = std::string(window_state_file_name);
    // What the restore at creation, the capture at a close request and the save at exit handle.
    WindowStateFlags flags = WindowStateFlags::All;
};

// Where each open window was last in its normal state (neither maximised nor asked to be), by
// label; kept for the run only, and written into a maximised window's prev_x and prev_y when it
// is captured. A window without an entry keeps the prev_x and prev_y its record holds.
using NormalPlaceMap = std::map<std::string, shell::PhysicalPosition, std::less<>>;

// The records of the run and the windows' normal places behind one lock; every read or write of
// either holds it.
class WindowStateStore {
public:
    // The records, locked while the access lives.
    class Access {
    public:
        WindowStateMap& records() { return m_records; }
        NormalPlaceMap& normal_places() { return m_normal_places; }

    private:
        friend class WindowStateStore;
        Access(std::mutex& mutex, WindowStateMap& records, NormalPlaceMap& normal_places)
            : m_lock(mutex), m_records(records), m_normal_places(normal_places) {}
        std::unique_lock<std::mutex> m_lock;
        WindowStateMap& m_records;
        NormalPlaceMap& m_normal_places;
    };

    Access lock() { return Access(m_mutex, m_records, m_normal_places); }

private:
    std::mutex m_mutex;
    WindowStateMap m_records;
    NormalPlaceMap m_normal_places;
};

// Held by a restore from its start to its end. The move and resize handlers only test it and
// drop their event while a restore holds it, so that what a restore does to a window never
// changes the store, and a handler never waits for a restore. Lock order: the guard first,
// then the store.
class RestoreGuard {
public:
    class Hold {
    public:
        Hold(Hold&& other) noexcept : m_guard(std::exchange(other.m_guard, nullptr)) {}
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        Hold& operator=(Hold&&) = delete;
        ~Hold();
        explicit operator bool() const { return m_guard != nullptr; }

    private:
        friend class RestoreGuard;
        explicit Hold(RestoreGuard* guard) : m_guard(guard) {}
        RestoreGuard* m_guard;
    };

    // Waits until the guard is free.
    Hold hold();
    // Takes the guard only when it is free; an empty hold when a restore has it, on this
    // thread too (a window operation of the restore may report its event at once).
    Hold try_hold();

private:
    std::mutex m_mutex;
    // Set while held, so that the thread holding the guard sees it held without locking twice.
    std::atomic<bool> m_held = false;
};

// What the plugin's operations and window handlers share; lives as long as the longest of them.
struct WindowStateContext {
    WindowStateSettings settings;
    WindowStateFileWriter write_file;
    WindowStateStore store;
    RestoreGuard guard;
};

// The records of the file in the application's configuration folder, or none when the folder
// is unknown or the file is missing, unreadable, too large or not of the file's form.
WindowStateMap load_window_states(const shell::App& app, std::string_view file_name);

// Applies the window's record (decorations, position, size, maximised, full-screen, visible,
// each under its flag); without a record, records the window's current state. Either way the
// place the window then has in its normal state, when known, becomes its normal place. The first
// window operation that fails ends it with that operation's error; what was applied stays.
shell::Result<void> restore_window_state(WindowStateContext& context, const shell::Window& window,
                                         WindowStateFlags flags);

// Follows the window's moves and resizes into its record, and its moves while it is neither
// maximised nor asked to be into its normal place; captures the record when the window is asked
// to close, and forgets the normal place when it is destroyed. Fails when the window is gone.
shell::Result<void> track_window(const std::shared_ptr<WindowStateContext>& context,
                                 const shell::Window& window, WindowStateFlags flags);

// Reads the live window's state into its record. Size and position are not changed while the
// window is maximised or minimised. prev_x and prev_y are changed only for a maximised window with
// a normal place given: they become that place, where un-maximising returns the window.
shell::Result<void>
capture_window_state(const shell::Window& window, SavedWindowState& record, WindowStateFlags flags,
                     std::optional<shell::PhysicalPosition> normal_place = std::nullopt);

// Captures every open window that has a record, then writes every record, those of windows
// this run never opened included, to the file.
shell::Result<void> save_window_states(WindowStateContext& context, const shell::App& app,
                                       WindowStateFlags flags);

class WindowStatePlugin final : public shell::Plugin {
public:
    explicit WindowStatePlugin(WindowStateSettings settings = {},
                               WindowStateFileWriter write_file = {});

    std::string_view name() const override { return window_state_plugin_name; }
    shell::Result<void> initialize(shell::App& app) override;
    void on_window_created(shell::App& app, const shell::Window& window) override;
    void on_run_event(shell::App& app, const shell::RunEvent& event) override;
    // "save_window_state", "restore_state" and "filename"; the program's access table grants
    // none of them to any page.
    std::vector<shell::PageCommand> page_commands() override;

    WindowStateContext& context() { return *m_context; }

private:
    std::shared_ptr<WindowStateContext> m_context;
};

} // namespace tarnwick
