/*
 * Checks one window from up to three sides: what the backend answers when queried, what it
 * reported as events, and, where the maker has a system of its own, what that system says. SetUp
 * makes the maker; a test then usually creates a window whose events collect in m_events, shows
 * it, and clears the events before an operation so that later checks see just what that operation
 * caused. State may arrive late, so conditions run repeatedly under pump_until and read everything
 * afresh on each pass. A fatal failure inside create or show leaves just that helper, which is why
 * tests wrap these calls in ASSERT_NO_FATAL_FAILURE.
 */
#include "tests/shell/contract/window_contract.h"

#include "tests/support/result_matchers.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

namespace shell::contract {

namespace {

using test_support::IsOk;

// This overload and the next must stand before the Result template: its text(*result) finds them
// by ordinary lookup where the template is written, and argument-dependent lookup would not search
// this unnamed namespace.
std::string text(const PhysicalSize& size) {
    return std::to_string(size.width) + " × " + std::to_string(size.height);
}

std::string text(const PhysicalPosition& position) {
    return std::to_string(position.x) + ", " + std::to_string(position.y);
}

// A query's answer for a failure message; the error when it failed.
template <typename T>
std::string text(const Result<T>& result) {
    // The value's type picks the overload, so a size reads "640 × 400" and a position "210, 130".
    return result ? text(*result) : "(failed: " + result.error().message + ")";
}

// The error an operation gave; a text that no error has when it succeeded.
template <typename T>
std::string failure(const Result<T>& result) {
    // The value is not touched, so this works for Result<void> as well as for queries that return
    // something.
    return result ? std::string("(succeeded)") : result.error().message;
}

std::string test_title(const std::string& what) {
    // Titles stay unique within the process, so that a maker finds the window on a display
    // that may still show an earlier test's window for a moment.
    static int made = 0;
    // GoogleTest knows a current test only while one runs, so titles can be made from a test or
    // its fixture, not from static initialisation.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::ostringstream title;
    title << "contract-" << what << "-" << ++made << "-" << info->name();
    auto titled = title.str();
    // The name of a parameterised test holds a slash before its parameter:
    // "FullScreenRoundTrip/Headless" ends up as "FullScreenRoundTrip-Headless" in the title.
    std::ranges::replace(titled, '/', '-');
    return titled;
}

} // namespace

void WindowContract::SetUp() {
    m_maker = GetParam().make();
    // Skipping in SetUp keeps the test body from running, but TearDown still runs, with a maker
    // and no window.
    if (const auto reason = m_maker->unavailable()) {
        GTEST_SKIP() << *reason;
    }
}

// The window goes before the maker that created it, and while m_events still lives. Left to the
// fixture's destructor, m_events would be destroyed first, although the window's callback writes
// to it. Resetting an empty pointer does nothing, so skipped tests and tests that released their
// window pass through here too.
void WindowContract::TearDown() {
    m_window.reset();
    m_maker.reset();
}

// Each call draws a new title, so a test calls this once and keeps the result; asking the system
// with a second description would look for another window.
WindowDescription WindowContract::description(const std::string& what) const {
    WindowDescription made;
    made.label = "main";
    made.title = test_title(what);
    made.inner_size = {640, 400};
    made.min_inner_size = LogicalSize{320, 200};
    made.decorated = false;
    return made;
}

void WindowContract::create(const WindowDescription& made) {
    // Kept for the later questions to the system, which get this description along with the window
    // or instead of it.
    m_description = made;
    WindowCallbacks callbacks;
    // The callback holds this fixture, and events are appended in the order they are delivered,
    // which the order checks rely on. Anything reported during creation is recorded too.
    callbacks.on_event = [this](const WindowEvent& event) { m_events.push_back(event); };
    auto created = m_maker->create(made, std::move(callbacks));
    // On failure m_window stays null, so the caller must not go on.
    ASSERT_THAT(created, IsOk());
    m_window = std::move(*created);
}

void WindowContract::show() {
    ASSERT_TRUE(m_window->show());
    // A Result equals a value only when it succeeded, so a failing query counts as "not yet" and
    // the wait goes on until it runs out of patience.
    ASSERT_TRUE(pump_until([&] { return m_window->is_visible() == true; }));
    if (!m_maker->has_own_system()) {
        return;
    }
    // Shown means on the display, where the system and the backend agree on the window's place
    // and size, and where whatever the backend reported of them says the same. (The client
    // area's corner is the outer corner only without a frame.)
    ASSERT_TRUE(pump_until([&] {
        // Each answer is taken once per pass, so that the comparisons below all speak of the same
        // moment.
        const auto position = m_window->outer_position();
        const auto size = m_window->inner_size();
        const auto moved = events<window_event::Moved>();
        const auto resized = events<window_event::Resized>();
        const auto system = m_maker->system_geometry(*m_window, m_description);
        // The three presence checks come first because the comparisons after them dereference the
        // answers. A backend that reported no move or resize passes; one that did must have ended
        // on the current values.
        return position && size && system && system->second == *size &&
               (m_description.decorated || system->first == *position) &&
               (moved.empty() || moved.back().position == *position) &&
               (resized.empty() || resized.back().size == *size);
    })) << "at "
        << text(m_window->outer_position()) << ", " << text(m_window->inner_size());
}

// Rounds to the nearest pixel instead of cutting off: 200 logical pixels at a scale of 1.25 are
// 250, and 33 at 1.25 (41.25) are 41.
std::uint32_t WindowContract::physical(double logical) const {
    return static_cast<std::uint32_t>(std::lround(logical * m_maker->scale()));
}

Monitor WindowContract::monitor_of_window() {
    const auto monitors = m_window->available_monitors();
    const auto position = m_window->outer_position();
    // The failure recorded here is not fatal: the caller goes on with an empty Monitor, and its
    // own comparisons are likely to fail as well.
    if (!monitors || monitors->empty() || !position) {
        ADD_FAILURE() << "no monitors or no position";
        return {};
    }
    for (const auto& monitor : *monitors) {
        // The far edges are exclusive, so neighbouring monitors do not both claim a corner: with
        // one at 0 of width 1920 and the next at 1920, x = 1919 belongs to the first and x = 1920
        // to the second. The 64-bit cast keeps the sums signed for monitors left of or above the
        // origin; one at -1280 of width 1280 ends at 0.
        if (monitor.position.x <= position->x &&
            position->x < monitor.position.x + static_cast<std::int64_t>(monitor.size.width) &&
            monitor.position.y <= position->y &&
            position->y < monitor.position.y + static_cast<std::int64_t>(monitor.size.height)) {
            return monitor;
        }
    }
    return monitors->front();
}

TEST_P(WindowContract, IsCreatedHiddenAndFramelessWithItsLogicalSizeInPhysicalPixels) {
    ASSERT_NO_FATAL_FAILURE(create(description("created")));
    // These answers are due right after creation, without pumping, and a query that fails is
    // unequal to false and so fails the test.
    EXPECT_EQ(m_window->is_visible(), false);
    EXPECT_EQ(m_window->is_decorated(), false);
    EXPECT_EQ(m_window->is_maximized(), false);
    EXPECT_EQ(m_window->is_minimized(), false);
    EXPECT_EQ(m_window->is_fullscreen(), false);
    EXPECT_EQ(m_window->scale_factor(), m_maker->scale());
    EXPECT_EQ(m_window->inner_size(), (PhysicalSize{physical(640), physical(400)}));

    ASSERT_NO_FATAL_FAILURE(show());
    if (m_maker->has_own_system()) {
        // While the system cannot tell yet, its answer is nullopt, which is not equal to false, so
        // the wait ends on a real answer and not on a missing one.
        EXPECT_TRUE(pump_until(
            [&] { return m_maker->system_draws_frame(*m_window, m_description) == false; }));
    }
    EXPECT_EQ(m_window->is_decorated(), false);
}

TEST_P(WindowContract, TheFrameComesAndGoesWithTheDecorations) {
    auto made = description("decorations");
    // Starting with a frame makes the first step of the table below, which takes it away, a real
    // change.
    made.decorated = true;
    ASSERT_NO_FATAL_FAILURE(create(made));
    ASSERT_NO_FATAL_FAILURE(show());
    EXPECT_EQ(m_window->is_decorated(), true);
    // Asks the system, not the backend, so that a backend that merely remembers the flag is found
    // out.
    const auto system_frame = [&] { return m_maker->system_draws_frame(*m_window, made); };
    if (m_maker->has_own_system()) {
        EXPECT_TRUE(pump_until([&] { return system_frame() == true; }));
    }
    struct Step {
        bool decorated;
    };
    const Step steps[] = {{false}, {true}, {false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.decorated ? "on" : "off");
        ASSERT_TRUE(m_window->set_decorations(step.decorated));
        // The backend must answer with the new state at once; the system's view may follow later
        // and is waited for.
        EXPECT_EQ(m_window->is_decorated(), step.decorated);
        if (m_maker->has_own_system()) {
            EXPECT_TRUE(pump_until([&] { return system_frame() == step.decorated; }));
        }
    }
}

// The cases run in order on one window, and each starts from the geometry the one before left
// behind. That is why the later rows repeat 260, 150 though they only resize; moving or removing a
// row changes what the next ones expect.
TEST_P(WindowContract, MovesAndResizesAreReportedInPhysicalPixelsAndHeldToTheMinimumSize) {
    ASSERT_NO_FATAL_FAILURE(create(description("geometry")));
    ASSERT_NO_FATAL_FAILURE(show());
    // The description gives the minimum in logical pixels while the requests below are physical,
    // so it is converted before comparing.
    const PhysicalSize minimum{physical(320), physical(200)};
    struct Case {
        const char* what;
        std::function<Result<void>(WindowBackend&)> operation;
        PhysicalPosition position;
        PhysicalSize size;
    };
    const Case cases[] = {
        {"move",
         [](WindowBackend& w) {
             return w.set_outer_position({210, 130});
         },
         {210, 130},
         PhysicalSize{physical(640), physical(400)}},
        {"resize",
         [](WindowBackend& w) {
             return w.set_inner_size({700, 500});
         },
         {210, 130},
         {700, 500}},
        {"move and resize",
         [](WindowBackend& w) {
             auto moved = w.set_outer_position({260, 150});
             // If the move is refused the resize is not asked for, and the move's error is what
             // the test sees.
             return moved ? w.set_inner_size({720, 520}) : moved;
         },
         {260, 150},
         {720, 520}},
        {"resize below the minimum",
         [](WindowBackend& w) {
             // Both sides are too small, so both are raised: at a scale of 1 the window becomes
             // 320 × 200.
             return w.set_inner_size({100, 50});
         },
         {260, 150},
         minimum},
        {"resize below one side of the minimum",
         [](WindowBackend& w) {
             // Each side is held to the minimum on its own: 900 stands, while 10 is raised to 200
             // at a scale of 1.
             return w.set_inner_size({900, 10});
         },
         {260, 150},
         {900, minimum.height}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const auto position_before = *m_window->outer_position();
        const auto size_before = *m_window->inner_size();
        // Cleared after the old geometry is read and before the operation, so that the last report
        // of a kind belongs to this case.
        m_events.clear();
        ASSERT_TRUE(test.operation(*m_window));
        // Done when the window is where it was sent and every change was reported: the last
        // report of each kind says where the window is now.
        const bool moves = test.position != position_before;
        // A report is demanded only for what changes. The "resize" case goes from 640 × 400 to 700
        // × 500 at an unchanged 210, 130, so it must report a size and need not report a move.
        const bool resizes = test.size != size_before;
        EXPECT_TRUE(pump_until([&] {
            const auto moved = events<window_event::Moved>();
            const auto resized = events<window_event::Resized>();
            return m_window->outer_position() == test.position &&
                   m_window->inner_size() == test.size &&
                   (!m_maker->has_own_system() ||
                    m_maker->system_geometry(*m_window, m_description) ==
                        std::pair{test.position, test.size}) &&
                   (!moves || (!moved.empty() && moved.back().position == test.position)) &&
                   (!resizes || (!resized.empty() && resized.back().size == test.size));
        })) << "at "
            << text(m_window->outer_position()) << ", " << text(m_window->inner_size())
            << "; wanted " << text(test.position) << ", " << text(test.size);
        // A size that did not change is not reported.
        if (!resizes) {
            // The message is put together only when the check fails, so front() is called only on
            // a list that has an entry.
            EXPECT_TRUE(events<window_event::Resized>().empty())
                << "reported " << text(events<window_event::Resized>().front().size);
        }
        // A report of the old place is tolerated, a third place is not: going from 210, 130 to
        // 260, 150 may report these two and nothing in between.
        for (const auto& moved : events<window_event::Moved>()) {
            EXPECT_TRUE(moved.position == position_before || moved.position == test.position)
                << "reported a move to " << text(moved.position);
        }
    }
}

TEST_P(WindowContract, MaximiseAndRestoreRoundTrip) {
    ASSERT_NO_FATAL_FAILURE(create(description("maximise")));
    ASSERT_NO_FATAL_FAILURE(show());
    // A place and size chosen here, different from the size at creation, show later that restoring
    // returns to the last normal geometry and not to the first one.
    ASSERT_TRUE(m_window->set_outer_position({150, 120}));
    ASSERT_TRUE(m_window->set_inner_size({800, 560}));
    // Maximising before this has settled could make the window remember an older geometry as the
    // one to restore.
    ASSERT_TRUE(pump_until([&] {
        return m_window->outer_position() == PhysicalPosition{150, 120} &&
               m_window->inner_size() == PhysicalSize{800, 560};
    }));
    // Read while the window still has its normal place, which decides the monitor it should fill.
    const auto monitor = monitor_of_window();
    m_events.clear();

    ASSERT_TRUE(m_window->maximize());
    // Maximised, a frameless window fills its monitor, and what it became was reported: the
    // state before the geometry it causes, so that whoever hears of the move or resize can ask
    // the window what caused it.
    EXPECT_TRUE(pump_until([&] {
        const auto resized = events<window_event::Resized>();
        const auto moved = events<window_event::Moved>();
        return m_window->is_maximized() == true && m_window->inner_size() == monitor.size &&
               m_window->outer_position() == monitor.position && !resized.empty() &&
               resized.back().size == monitor.size && !moved.empty() &&
               moved.back().position == monitor.position;
    })) << "at "
        << text(m_window->outer_position()) << ", " << text(m_window->inner_size())
        << "; the monitor is at " << text(monitor.position) << ", " << text(monitor.size);
    const auto states = events<window_event::MaximizedChanged>();
    // The geometry may take several reports to settle, but the change of state must be reported
    // exactly once.
    ASSERT_EQ(states.size(), 1U);
    EXPECT_TRUE(states.front().maximized);
    // Gives the index of the first event of a kind, or m_events.size() when there is none, which
    // is greater than any real index. With a state change, a move and a resize in that order, the
    // comparison below is 0 < 2.
    const auto first_of = [&](auto is_kind) {
        return std::find_if(m_events.begin(), m_events.end(),
                            [&](const WindowEvent& event) { return is_kind(event); }) -
               m_events.begin();
    };
    EXPECT_LT(first_of([](const WindowEvent& event) {
                  return std::holds_alternative<window_event::MaximizedChanged>(event);
              }),
              first_of([](const WindowEvent& event) {
                  return std::holds_alternative<window_event::Resized>(event);
              }));

    // Without this the reports from maximising would still be counted among those of the restore.
    m_events.clear();
    ASSERT_TRUE(m_window->unmaximize());
    EXPECT_TRUE(pump_until([&] {
        const auto resized = events<window_event::Resized>();
        const auto moved = events<window_event::Moved>();
        return m_window->is_maximized() == false &&
               m_window->outer_position() == PhysicalPosition{150, 120} &&
               m_window->inner_size() == PhysicalSize{800, 560} && !resized.empty() &&
               resized.back().size == PhysicalSize{800, 560} && !moved.empty() &&
               moved.back().position == PhysicalPosition{150, 120};
    })) << "at "
        << text(m_window->outer_position()) << ", " << text(m_window->inner_size());
    const auto restored = events<window_event::MaximizedChanged>();
    ASSERT_EQ(restored.size(), 1U);
    EXPECT_FALSE(restored.front().maximized);
}

TEST_P(WindowContract, AHiddenWindowMaximisedAppearsMaximised) {
    ASSERT_NO_FATAL_FAILURE(create(description("hidden-maximised")));
    // The events are not cleared after this, so the count at the end covers both the maximising
    // and the showing.
    ASSERT_TRUE(m_window->maximize());
    // Maximising must not bring a hidden window onto the display.
    EXPECT_EQ(m_window->is_visible(), false);
    ASSERT_NO_FATAL_FAILURE(show());
    const auto monitor = monitor_of_window();
    EXPECT_TRUE(pump_until([&] {
        return m_window->is_maximized() == true && m_window->inner_size() == monitor.size;
    })) << text(m_window->inner_size());
    // One report of the state, whenever it came: showing it maximised is no second change.
    ASSERT_EQ(events<window_event::MaximizedChanged>().size(), 1U);
    EXPECT_TRUE(events<window_event::MaximizedChanged>().front().maximized);
}

TEST_P(WindowContract, MinimiseIsReportedAndShowingRestores) {
    ASSERT_NO_FATAL_FAILURE(create(description("minimise")));
    ASSERT_NO_FATAL_FAILURE(show());
    ASSERT_TRUE(m_window->set_outer_position({180, 140}));
    ASSERT_TRUE(pump_until([&] {
        return m_window->outer_position() == PhysicalPosition{180, 140};
    }));
    const PhysicalPosition position{180, 140};
    m_events.clear();

    ASSERT_TRUE(m_window->minimize());
    // Any one matching report is enough here, since the list was cleared just before the request.
    EXPECT_TRUE(waits_for<window_event::MinimizedChanged>(
        [](const auto& event) { return event.minimized; }));
    EXPECT_EQ(m_window->is_minimized(), true);
    // Where the system parks a minimised window is never reported as a move.
    for (const auto& moved : events<window_event::Moved>()) {
        EXPECT_EQ(moved.position, position) << "reported a move to " << text(moved.position);
    }

    // From here on, a last report that says "not minimised" can only come from the restore.
    m_events.clear();
    ASSERT_TRUE(m_window->show());
    // A window manager that iconifies on its own time (Wine's) iconifies a window whose restore
    // overtook the iconifying (a loaded machine) after all, and keeps it so. Asking again, at
    // most once a second, while the window is still or again minimised shows whether showing
    // restores at all, which is what is tested here.
    auto asked = std::chrono::steady_clock::now();
    // The condition also acts: if the window is still minimised 1.2 seconds after the first
    // request, it asks again and restarts the clock, so the next request comes at 2.2 seconds at
    // the earliest. It holds once state, place and last report agree.
    EXPECT_TRUE(pump_until([&] {
        if (m_window->is_minimized() == true &&
            std::chrono::steady_clock::now() - asked > std::chrono::seconds(1)) {
            asked = std::chrono::steady_clock::now();
            EXPECT_TRUE(m_window->show());
        }
        const auto states = events<window_event::MinimizedChanged>();
        return m_window->is_minimized() == false && m_window->outer_position() == position &&
               !states.empty() && !states.back().minimized;
    })) << text(m_window->outer_position());
}

TEST_P(WindowContract, FullScreenRoundTrip) {
    ASSERT_NO_FATAL_FAILURE(create(description("fullscreen")));
    ASSERT_NO_FATAL_FAILURE(show());
    // The size to come back to, taken before full screen replaces it.
    const auto size = *m_window->inner_size();
    const auto monitor = monitor_of_window();
    ASSERT_TRUE(m_window->set_fullscreen(true));
    // Events are not cleared between the two halves, so the count goes from one to two. A
    // duplicate report that comes late shows at the second wait, where three never equals two.
    EXPECT_TRUE(pump_until([&] {
        const auto states = events<window_event::FullscreenChanged>();
        return m_window->is_fullscreen() == true && m_window->inner_size() == monitor.size &&
               states.size() == 1 && states.back().fullscreen;
    })) << text(m_window->inner_size());
    ASSERT_TRUE(m_window->set_fullscreen(false));
    EXPECT_TRUE(pump_until([&] {
        const auto states = events<window_event::FullscreenChanged>();
        return m_window->is_fullscreen() == false && m_window->inner_size() == size &&
               states.size() == 2 && !states.back().fullscreen;
    })) << text(m_window->inner_size());
}

TEST_P(WindowContract, CloseIsOnlyARequest) {
    ASSERT_NO_FATAL_FAILURE(create(description("close")));
    ASSERT_NO_FATAL_FAILURE(show());
    // The request comes from outside the shell, so what is tested is the path from the system to
    // the CloseRequested event.
    m_maker->system_asks_to_close(*m_window, m_description);
    EXPECT_TRUE(pump_until([&] { return !events<window_event::CloseRequested>().empty(); }));
    // Closing is the shell's decision: the window stays.
    EXPECT_EQ(events<window_event::CloseRequested>().size(), 1U);
    EXPECT_TRUE(events<window_event::Destroyed>().empty());
    EXPECT_EQ(m_window->is_visible(), true);
    // This wait is expected to run out, so a passing test spends its whole limit. It therefore
    // calls the maker with half a second and not the fixture's ten seconds of patience.
    if (m_maker->has_own_system()) {
        // Nothing may follow: a while later the window is still there.
        EXPECT_FALSE(m_maker->pump_until(
            [&] {
                return !events<window_event::Destroyed>().empty() ||
                       !m_maker->system_has_window(m_description);
            },
            500ms));
        EXPECT_TRUE(m_maker->system_has_window(m_description));
        EXPECT_TRUE(events<window_event::Destroyed>().empty());
    }
}

TEST_P(WindowContract, ADestroyedWindowReportsItOnceAndFailsEveryOperation) {
    ASSERT_NO_FATAL_FAILURE(create(description("destroyed")));
    ASSERT_NO_FATAL_FAILURE(show());
    ASSERT_TRUE(m_window->destroy());
    EXPECT_TRUE(pump_until([&] { return !events<window_event::Destroyed>().empty(); }));
    // Destroyed must be the last word, with no report of a move or a change of state after it.
    EXPECT_TRUE(std::holds_alternative<window_event::Destroyed>(m_events.back()));
    if (m_maker->has_own_system()) {
        EXPECT_TRUE(pump_until([&] { return !m_maker->system_has_window(m_description); }));
    }

    // The backend object outlives the window it stood for: until m_window is reset it can still be
    // called, and has to answer with an error.
    auto& window = *m_window;
    // The operations return different result types; turning each into its error text lets them
    // share one table. Nothing is called until the loop below runs them.
    const std::pair<const char*, std::function<std::string()>> operations[] = {
        {"inner_size", [&] { return failure(window.inner_size()); }},
        {"outer_position", [&] { return failure(window.outer_position()); }},
        {"is_maximized", [&] { return failure(window.is_maximized()); }},
        {"is_minimized", [&] { return failure(window.is_minimized()); }},
        {"is_visible", [&] { return failure(window.is_visible()); }},
        {"is_decorated", [&] { return failure(window.is_decorated()); }},
        {"is_fullscreen", [&] { return failure(window.is_fullscreen()); }},
        {"scale_factor", [&] { return failure(window.scale_factor()); }},
        {"available_monitors", [&] { return failure(window.available_monitors()); }},
        {"set_decorations", [&] { return failure(window.set_decorations(true)); }},
        {"set_outer_position",
         [&] {
             return failure(window.set_outer_position({1, 1}));
         }},
        {"set_inner_size",
         [&] {
             return failure(window.set_inner_size({400, 300}));
         }},
        {"maximize", [&] { return failure(window.maximize()); }},
        {"unmaximize", [&] { return failure(window.unmaximize()); }},
        {"minimize", [&] { return failure(window.minimize()); }},
        {"set_fullscreen", [&] { return failure(window.set_fullscreen(true)); }},
        {"show", [&] { return failure(window.show()); }},
        {"set_focus", [&] { return failure(window.set_focus()); }},
        {"start_dragging", [&] { return failure(window.start_dragging()); }},
        {"destroy", [&] { return failure(window.destroy()); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        EXPECT_EQ(operation(), "the window has been destroyed");
    }
    // Nothing more was reported, and releasing the window reports nothing either.
    const auto reported = m_events.size();
    // After this the reference and the closures above that use it are dangling, so the checks that
    // remain read m_events alone.
    m_window.reset();
    EXPECT_EQ(events<window_event::Destroyed>().size(), 1U);
    EXPECT_EQ(m_events.size(), reported);
}

TEST_P(WindowContract, ReleasingALiveWindowClosesItWithoutReports) {
    ASSERT_NO_FATAL_FAILURE(create(description("released-live")));
    ASSERT_NO_FATAL_FAILURE(show());
    // Showing may have reported something already, so the check is that the number does not grow,
    // not that it is zero.
    const auto reported = m_events.size();
    m_window.reset();
    if (m_maker->has_own_system()) {
        EXPECT_TRUE(pump_until([&] { return !m_maker->system_has_window(m_description); }));
    }
    // Checked after the wait, so that a report delivered while the system took the window away is
    // counted as well.
    EXPECT_EQ(m_events.size(), reported);
}

// Does by hand what create does, because the callback has to release the window instead of
// recording events. The backend must survive being deleted from inside its own callback.
TEST_P(WindowContract, TheShellMayReleaseTheWindowWhenItHearsItIsDestroyed) {
    WindowCallbacks callbacks;
    int destroyed = 0;
    callbacks.on_event = [&](const WindowEvent& event) {
        if (std::holds_alternative<window_event::Destroyed>(event)) {
            ++destroyed;
            m_window.reset();
        }
    };
    const auto made = description("released");
    // show passes this to the system's geometry query, and create is not there to set it.
    m_description = made;
    auto created = m_maker->create(made, std::move(callbacks));
    ASSERT_THAT(created, IsOk());
    m_window = std::move(*created);
    // This callback records nothing, so m_events stays empty and show compares just the backend's
    // and the system's answers.
    ASSERT_NO_FATAL_FAILURE(show());
    ASSERT_TRUE(m_window->destroy());
    // The event may come from within destroy or later from the loop; both are accepted. The
    // pumping goes through the maker, so it works after the window is gone.
    EXPECT_TRUE(pump_until([&] { return destroyed > 0; }));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(m_window, nullptr);
}

} // namespace shell::contract
