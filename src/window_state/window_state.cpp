#include "src/window_state/window_state.h"

#include "shell/core/overloaded.h"
#include "src/platform/file.h"
#include "src/window_state/state_file.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace tarnwick {

namespace {

// A window-state file is a few hundred bytes a window; anything beyond this is not one of ours
// and is not read into memory.
constexpr std::uintmax_t largest_state_file = std::uintmax_t{16} * 1024 * 1024;

bool any_set(WindowStateFlags flags, std::initializer_list<WindowStateFlags> wanted) {
    return std::ranges::any_of(wanted, [&](WindowStateFlags flag) { return has(flags, flag); });
}

// A monitor holds the point when mx <= px < mx + mw and my <= py < my + mh: its right and
// bottom edges belong to the next monitor.
bool holds(const shell::Monitor& monitor, std::int64_t px, std::int64_t py) {
    const std::int64_t left = monitor.position.x;
    const std::int64_t top = monitor.position.y;
    return left <= px && px < left + monitor.size.width && top <= py &&
           py < top + monitor.size.height;
}

// The saved rectangle touches the monitor when the monitor holds one of its four corners.
bool touches(const shell::Monitor& monitor, const SavedWindowState& record) {
    const std::int64_t left = record.x;
    const std::int64_t top = record.y;
    const std::int64_t right = left + record.width;
    const std::int64_t bottom = top + record.height;
    return holds(monitor, left, top) || holds(monitor, right, top) ||
           holds(monitor, left, bottom) || holds(monitor, right, bottom);
}

// The height, in logical pixels, of the strip at the top of the window that holds its only title
// bar (the title bar script's), and how much of the window's width must be on a monitor for the
// strip to be within the mouse's reach.
constexpr double title_bar_height = 30;
constexpr std::int64_t reachable_share = 3;

// The length of [start, start + length) that lies inside [from, from + span).
std::int64_t overlap(std::int64_t start, std::int64_t length, std::int64_t from,
                     std::int64_t span) {
    return std::max<std::int64_t>(0, std::min(start + length, from + span) - std::max(start, from));
}

std::int64_t bar_height_on(const shell::Monitor& monitor) {
    return std::llround(title_bar_height * monitor.scale_factor);
}

// Whether the window at the place has its title bar on the monitor: the bar's whole height,
// across a third of the window's width (or the monitor's, when it is narrower).
bool bar_reachable_on(const shell::Monitor& monitor, shell::PhysicalPosition place,
                      std::int64_t width) {
    const auto bar = bar_height_on(monitor);
    const std::int64_t needed = std::min<std::int64_t>(
        std::max<std::int64_t>(1, width / reachable_share), monitor.size.width);
    return overlap(place.y, bar, monitor.position.y, monitor.size.height) == bar &&
           overlap(place.x, width, monitor.position.x, monitor.size.width) >= needed;
}

// The place, moved the least distance that puts the window's title bar on the monitor when it is
// on none: a place the corner test accepts through a bottom corner only would leave the only
// title bar above the screen, and the window could no longer be moved with the mouse.
shell::PhysicalPosition with_title_bar_reachable(shell::PhysicalPosition place, std::int64_t width,
                                                 const std::vector<shell::Monitor>& monitors,
                                                 const shell::Monitor& found) {
    if (std::ranges::any_of(monitors, [&](const shell::Monitor& monitor) {
            return bar_reachable_on(monitor, place, width);
        })) {
        return place;
    }
    const std::int64_t left = found.position.x;
    const std::int64_t top = found.position.y;
    const std::int64_t needed = std::min<std::int64_t>(
        std::max<std::int64_t>(1, width / reachable_share), found.size.width);
    const auto y = std::clamp<std::int64_t>(
        place.y, top, std::max(top, top + found.size.height - bar_height_on(found)));
    const std::int64_t leftmost = left + needed - width;
    const auto x = std::clamp<std::int64_t>(place.x, leftmost,
                                            std::max(leftmost, left + found.size.width - needed));
    return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

// Applies the record; `placed` is where the window was put, in its normal state, when it was.
shell::Result<void> apply_record(const shell::Window& window, const SavedWindowState& record,
                                 WindowStateFlags flags,
                                 std::optional<shell::PhysicalPosition>& placed) {
    // 1. Decorations: the native frame on or off as the record says.
    if (has(flags, WindowStateFlags::Decorations)) {
        SHELL_TRY(window.set_decorations(record.decorated));
    }
    // 2. Position, on a monitor that still exists. A maximised window goes to where it was
    //    before it was maximised, so that un-maximising returns it there. When no monitor holds
    //    a corner of the saved rectangle the system's placement stays.
    if (has(flags, WindowStateFlags::Position)) {
        //    The title bar is kept within reach (see with_title_bar_reachable).
        const auto monitors = SHELL_TRY(window.available_monitors());
        const auto found = std::ranges::find_if(
            monitors, [&](const shell::Monitor& monitor) { return touches(monitor, record); });
        if (found != monitors.end()) {
            const auto place = record.maximized
                                   ? shell::PhysicalPosition{record.prev_x, record.prev_y}
                                   : shell::PhysicalPosition{record.x, record.y};
            const auto reachable = with_title_bar_reachable(place, record.width, monitors, *found);
            SHELL_TRY(window.set_outer_position(reachable));
            placed = reachable;
        }
    }
    // 3. Size, in device pixels as saved.
    if (has(flags, WindowStateFlags::Size)) {
        SHELL_TRY(window.set_inner_size({record.width, record.height}));
    }
    // 4. Maximised; a record that is not maximised changes nothing.
    if (has(flags, WindowStateFlags::Maximized) && record.maximized) {
        SHELL_TRY(window.maximize());
    }
    // 5. Full-screen on or off.
    if (has(flags, WindowStateFlags::Fullscreen)) {
        SHELL_TRY(window.set_fullscreen(record.fullscreen));
    }
    // 6. Visible: shown and focused. A record of a hidden window changes nothing; the shell
    //    then shows the window as its description asks.
    if (has(flags, WindowStateFlags::Visible) && record.visible) {
        SHELL_TRY(window.show());
        SHELL_TRY(window.set_focus());
    }
    return {};
}

// Stores the window's maximised (as already asked), full-screen, framed and shown states in the
// record, each under its flag, in that order; the first query that fails ends it.
shell::Result<void> store_window_states(const shell::Window& window, SavedWindowState& record,
                                        WindowStateFlags flags, bool maximized) {
    if (has(flags, WindowStateFlags::Maximized)) {
        record.maximized = maximized;
    }
    if (has(flags, WindowStateFlags::Fullscreen)) {
        const auto fullscreen = SHELL_TRY(window.is_fullscreen());
        record.fullscreen = fullscreen;
    }
    if (has(flags, WindowStateFlags::Decorations)) {
        const auto decorated = SHELL_TRY(window.is_decorated());
        record.decorated = decorated;
    }
    if (has(flags, WindowStateFlags::Visible)) {
        const auto visible = SHELL_TRY(window.is_visible());
        record.visible = visible;
    }
    return {};
}

// The window's current state as a record, for a window that has none yet.
shell::Result<SavedWindowState> current_state(const shell::Window& window, WindowStateFlags flags) {
    SavedWindowState record;
    if (has(flags, WindowStateFlags::Size)) {
        const auto size = SHELL_TRY(window.inner_size());
        record.width = size.width;
        record.height = size.height;
    }
    if (has(flags, WindowStateFlags::Position)) {
        const auto position = SHELL_TRY(window.outer_position());
        record.x = position.x;
        record.y = position.y;
    }
    bool maximized = false;
    if (has(flags, WindowStateFlags::Maximized)) {
        const auto answer = SHELL_TRY(window.is_maximized());
        maximized = answer;
    }
    SHELL_TRY(store_window_states(window, record, flags, maximized));
    return record;
}

std::optional<shell::PhysicalPosition> normal_place_of(WindowStateStore::Access& store,
                                                       std::string_view label) {
    const auto found = store.normal_places().find(label);
    if (found == store.normal_places().end()) {
        return std::nullopt;
    }
    return found->second;
}

shell::Result<std::string> read_state_file(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return shell::fail(error.message());
    }
    if (size > largest_state_file) {
        return shell::fail("the file is too large to be a window-state file");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return shell::fail("the file cannot be opened");
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        return shell::fail("the file cannot be read");
    }
    return text;
}

} // namespace

// RestoreGuard

RestoreGuard::Hold::~Hold() {
    if (m_guard != nullptr) {
        m_guard->m_held = false;
        m_guard->m_mutex.unlock();
    }
}

RestoreGuard::Hold RestoreGuard::hold() {
    m_mutex.lock();
    m_held = true;
    return Hold(this);
}

RestoreGuard::Hold RestoreGuard::try_hold() {
    // The flag comes first: trying a mutex that the calling thread holds already is not
    // allowed, and a restore's own window operations may report events on its thread.
    if (m_held || !m_mutex.try_lock()) {
        return Hold(nullptr);
    }
    m_held = true;
    return Hold(this);
}

// The algorithms

WindowStateMap load_window_states(const shell::App& app, std::string_view file_name) {
    // 1. The file in the application's configuration folder.
    const auto folder = app.config_folder();
    if (!folder) {
        return {};
    }
    // 2. Read it and parse it.
    const auto text = read_state_file(*folder / file_name);
    if (!text) {
        return {};
    }
    auto records = parse_window_state_file(*text);
    // 3. Its records, or none when anything failed.
    if (!records) {
        return {};
    }
    return std::move(*records);
}

shell::Result<void> restore_window_state(WindowStateContext& context, const shell::Window& window,
                                         WindowStateFlags flags) {
    // 1. The guard, then the store, both held to the end.
    const auto guard = context.guard.hold();
    auto store = context.store.lock();
    auto& records = store.records();

    // 2. A record that differs from the default one is applied; the place it puts the window at
    //    is the window's normal place (a maximised one's too: it is the place before the
    //    maximise, where un-maximising returns it).
    const auto found = records.find(window.label());
    if (found != records.end() && found->second != SavedWindowState{}) {
        std::optional<shell::PhysicalPosition> placed;
        auto applied = apply_record(window, found->second, flags, placed);
        if (placed) {
            store.normal_places().insert_or_assign(window.label(), *placed);
        }
        return applied;
    }

    // 3. Otherwise the window's current state becomes its record, and its place its normal
    //    place unless it is maximised already; then the window is shown.
    const auto current = SHELL_TRY(current_state(window, flags));
    records.insert_or_assign(window.label(), current);
    if (has(flags, WindowStateFlags::Position) && !current.maximized) {
        store.normal_places().insert_or_assign(window.label(),
                                               shell::PhysicalPosition{current.x, current.y});
    }
    if (has(flags, WindowStateFlags::Visible)) {
        SHELL_TRY(window.show());
        SHELL_TRY(window.set_focus());
    }
    return {};
    // 4. The store's lock goes before the guard as the locals end.
}

shell::Result<void> track_window(const std::shared_ptr<WindowStateContext>& context,
                                 const shell::Window& window, WindowStateFlags flags) {
    // 1. A record to follow, when the restore failed before it stored one.
    context->store.lock().records().try_emplace(window.label());

    // 2. Whether the window last reported itself maximised: what it is on the screen, while
    //    is_maximized() answers the state last asked for. A window manager's move or resize
    //    to the maximised place may come after a restore was asked for, before its answer.
    const auto shown_maximized = std::make_shared<std::atomic<bool>>(false);

    // 3. Each handler touches only this label's record, under the store's lock, and does
    //    nothing once the record is gone.
    const auto on_resized = [context, flags,
                             shown_maximized](const shell::Window& source,
                                              const shell::window_event::Resized& resized) {
        if (!has(flags, WindowStateFlags::Size)) {
            return;
        }
        const auto guard = context->guard.try_hold();
        if (!guard) {
            return;
        }
        // A size while maximised (or asked to be) or minimised is the system's, not the user's.
        if (*shown_maximized || source.is_maximized().value_or(false) ||
            source.is_minimized().value_or(false)) {
            return;
        }
        auto store = context->store.lock();
        const auto record = store.records().find(source.label());
        if (record != store.records().end()) {
            record->second.width = resized.size.width;
            record->second.height = resized.size.height;
        }
    };
    const auto on_moved = [context, flags,
                           shown_maximized](const shell::Window& source,
                                            const shell::window_event::Moved& moved) {
        if (!has(flags, WindowStateFlags::Position)) {
            return;
        }
        const auto guard = context->guard.try_hold();
        if (!guard || source.is_minimized().value_or(false)) {
            return;
        }
        // Where a window maximised or asked to be is moved to is the system's place for it
        // (the window manager's answer may be still to come), not the user's.
        const bool normal = !*shown_maximized && !source.is_maximized().value_or(true);
        auto store = context->store.lock();
        const auto record = store.records().find(source.label());
        if (record == store.records().end()) {
            return;
        }
        if (normal) {
            store.normal_places().insert_or_assign(source.label(), moved.position);
        }
        auto& state = record->second;
        // A report of the place the record holds already is no move: it must not wipe out the
        // place before the last real move (a window restored maximised reports its maximised
        // place once it is shown).
        if (moved.position == shell::PhysicalPosition{state.x, state.y}) {
            return;
        }
        // Moves while maximised count: the move to the maximised place leaves the place before
        // it in prev_x and prev_y (the capture of a maximised window with a normal place puts
        // that place there).
        state.prev_x = state.x;
        state.prev_y = state.y;
        state.x = moved.position.x;
        state.y = moved.position.y;
    };
    const auto on_close_requested = [context, flags](const shell::Window& source) {
        auto store = context->store.lock();
        const auto record = store.records().find(source.label());
        if (record != store.records().end()) {
            // The window goes anyway; what could not be read keeps its earlier value.
            (void)capture_window_state(source, record->second, flags,
                                       normal_place_of(store, source.label()));
        }
    };
    // A later window of the label starts from its own restore.
    const auto on_destroyed = [context](const shell::Window& source) {
        context->store.lock().normal_places().erase(source.label());
    };
    return window.on_event([on_resized, on_moved, on_close_requested, on_destroyed,
                            shown_maximized](const shell::Window& source,
                                             const shell::WindowEvent& event) {
        std::visit(
            shell::overloaded{
                [&](const shell::window_event::Resized& resized) { on_resized(source, resized); },
                [&](const shell::window_event::Moved& moved) { on_moved(source, moved); },
                [&](const shell::window_event::CloseRequested&) { on_close_requested(source); },
                [&](const shell::window_event::Destroyed&) { on_destroyed(source); },
                [&](const shell::window_event::MaximizedChanged& changed) {
                    *shown_maximized = changed.maximized;
                },
                // The record holds none of these states, or reads them on its capture.
                [](const shell::window_event::MinimizedChanged&) {},
                [](const shell::window_event::FullscreenChanged&) {},
                [](const shell::window_event::ScaleFactorChanged&) {},
                [](const shell::window_event::MonitorsChanged&) {},
            },
            event);
    });
}

shell::Result<void> capture_window_state(const shell::Window& window, SavedWindowState& record,
                                         WindowStateFlags flags,
                                         std::optional<shell::PhysicalPosition> normal_place) {
    // 1. Whether the window is maximised or minimised, as far as the flags need to know.
    bool maximized = false;
    bool minimized = false;
    if (any_set(flags, {WindowStateFlags::Size, WindowStateFlags::Position,
                        WindowStateFlags::Maximized})) {
        const auto answer = SHELL_TRY(window.is_maximized());
        maximized = answer;
    }
    if (any_set(flags, {WindowStateFlags::Size, WindowStateFlags::Position})) {
        const auto answer = SHELL_TRY(window.is_minimized());
        minimized = answer;
    }
    // 2. to 5. Maximised, full-screen, native frame, shown.
    SHELL_TRY(store_window_states(window, record, flags, maximized));
    // 6. Size, only from a window in its normal state, and never an empty one.
    if (has(flags, WindowStateFlags::Size) && !maximized && !minimized) {
        const auto size = SHELL_TRY(window.inner_size());
        if (size.width > 0 && size.height > 0) {
            record.width = size.width;
            record.height = size.height;
        }
    }
    // 7. Position, likewise only from a window in its normal state.
    if (has(flags, WindowStateFlags::Position) && !maximized && !minimized) {
        const auto position = SHELL_TRY(window.outer_position());
        record.x = position.x;
        record.y = position.y;
    }
    // 8. The place before the maximise, from the window's normal place when it is known: the
    //    move that would have left it in prev_x and prev_y may not have come yet, or others
    //    may have come after it.
    if (has(flags, WindowStateFlags::Position) && maximized && normal_place) {
        record.prev_x = normal_place->x;
        record.prev_y = normal_place->y;
    }
    return {};
}

shell::Result<void> save_window_states(WindowStateContext& context, const shell::App& app,
                                       WindowStateFlags flags) {
    // 1. The configuration folder, or nothing is written.
    const auto folder = SHELL_TRY(app.config_folder());

    // 2. The open windows, then the store, held to the end, the file write included.
    const auto windows = app.windows();
    auto store = context.store.lock();
    auto& records = store.records();

    // 3. The open windows' records from the live windows; a failure writes nothing.
    for (const auto& window : windows) {
        const auto record = records.find(window.label());
        if (record != records.end()) {
            SHELL_TRY(capture_window_state(window, record->second, flags,
                                           normal_place_of(store, window.label())));
        }
    }

    // 4. The folder and its missing parents.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return shell::fail("cannot create " + folder.string() + ": " + error.message());
    }

    // 5. Every record in the file's form.
    const std::string text = serialise_window_states(records);

    // 6. The file, replaced as a whole: a failure at any point leaves the old file as it was.
    return context.write_file(folder / context.settings.file_name, text);
}

// The plugin

WindowStatePlugin::WindowStatePlugin(WindowStateSettings settings, WindowStateFileWriter write_file)
    : m_context(std::make_shared<WindowStateContext>()) {
    m_context->settings = std::move(settings);
    m_context->write_file = write_file ? std::move(write_file)
                                       : WindowStateFileWriter(&platform::replace_file_atomically);
}

shell::Result<void> WindowStatePlugin::initialize(shell::App& app) {
    m_context->store.lock().records() = load_window_states(app, m_context->settings.file_name);
    return {};
}

void WindowStatePlugin::on_window_created(shell::App& /*app*/, const shell::Window& window) {
    // The window is not shown yet: it appears where the record puts it. A failed restore
    // leaves the window as far as it got, and tracking goes on all the same.
    (void)restore_window_state(*m_context, window, m_context->settings.flags);
    // The hook runs while the window exists, so the listener is added.
    (void)track_window(m_context, window, m_context->settings.flags);
}

void WindowStatePlugin::on_run_event(shell::App& app, const shell::RunEvent& event) {
    std::visit(shell::overloaded{
                   [](const shell::run_event::Ready&) {},
                   [&](const shell::run_event::Exit&) {
                       // Nobody is left to tell about a failure: the next start reads what the
                       // file holds.
                       (void)save_window_states(*m_context, app, m_context->settings.flags);
                   },
               },
               event);
}

namespace {

// A page command that works on the plugin's shared state while the plugin lives.
using ContextWork = std::function<shell::Result<std::string>(WindowStateContext&, shell::App&,
                                                             const shell::Window&)>;

shell::PageCommandHandler with_context(std::weak_ptr<WindowStateContext> context,
                                       ContextWork work) {
    return [context = std::move(context), work = std::move(work)](
               shell::App& app, const shell::Window& window, const shell::PageReply& reply) {
        const auto shared = context.lock();
        if (!shared) {
            reply(shell::fail("the window-state plugin is gone"));
            return;
        }
        reply(work(*shared, app, window));
    };
}

shell::Result<std::string> null_or_error(shell::Result<void> result) {
    SHELL_TRY(std::move(result));
    return std::string("null");
}

} // namespace

std::vector<shell::PageCommand> WindowStatePlugin::page_commands() {
    return {
        {"save_window_state",
         with_context(m_context,
                      [](WindowStateContext& context, shell::App& app, const shell::Window&) {
                          return null_or_error(
                              save_window_states(context, app, context.settings.flags));
                      })},
        {"restore_state",
         with_context(m_context,
                      [](WindowStateContext& context, shell::App&, const shell::Window& window) {
                          return null_or_error(
                              restore_window_state(context, window, context.settings.flags));
                      })},
        {"filename", with_context(m_context,
                                  [](WindowStateContext& context, shell::App&,
                                     const shell::Window&) -> shell::Result<std::string> {
                                      return nlohmann::json(context.settings.file_name).dump();
                                  })},
    };
}

} // namespace tarnwick
