/*
 * Checks that a window reporter turns geometry and states into events only where something
 * changed, and that it copes with being destroyed by its own callback. Each report call compares
 * the new values with the last ones recorded, calls the callback once per difference, and returns
 * whether the reporter is still there afterwards. The fixture writes events out as text, so a test
 * compares one list for both content and order.
 */
#include "shell/core/window_reporter.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace shell {
namespace {

// A reporter as a window owns it, and every event it reported, written out. The owner may be
// let go of from inside a report, as a shell that closes the window on an event does.
class WindowReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_reporter = std::make_unique<WindowReporter>([this](const WindowEvent& event) {
            m_seen.push_back(describe(event));
            // The event is logged first, so the one that destroys the reporter still appears in
            // m_seen. The reset happens while the reporter is still inside its report call, which
            // is the situation the return values and liveness() exist for.
            if (m_destroy_on == m_seen.back()) {
                m_reporter.reset();
            }
        });
    }

    // Gives each event a short text such as "moved -5,20"; kinds without a text of their own
    // become "other". These texts are also what m_destroy_on is compared with.
    static std::string describe(const WindowEvent& event) {
        if (const auto* moved = std::get_if<window_event::Moved>(&event)) {
            return "moved " + std::to_string(moved->position.x) + "," +
                   std::to_string(moved->position.y);
        }
        if (const auto* resized = std::get_if<window_event::Resized>(&event)) {
            return "resized " + std::to_string(resized->size.width) + "x" +
                   std::to_string(resized->size.height);
        }
        if (const auto* maximized = std::get_if<window_event::MaximizedChanged>(&event)) {
            return maximized->maximized ? "maximized" : "unmaximized";
        }
        if (const auto* minimized = std::get_if<window_event::MinimizedChanged>(&event)) {
            return minimized->minimized ? "minimized" : "unminimized";
        }
        if (const auto* fullscreen = std::get_if<window_event::FullscreenChanged>(&event)) {
            return fullscreen->fullscreen ? "fullscreen" : "windowed";
        }
        if (std::holds_alternative<window_event::Destroyed>(event)) {
            return "destroyed";
        }
        return "other";
    }

    std::unique_ptr<WindowReporter> m_reporter;
    std::vector<std::string> m_seen;
    // The text of the event on which the callback drops m_reporter. While it is unset no event
    // matches, since describe never returns an empty text.
    std::string m_destroy_on;
};

using Seen = std::vector<std::string>;

TEST_F(WindowReporterTest, ReportsOnlyThePositionOrSizeThatChanged) {
    EXPECT_TRUE(m_reporter->report_geometry({10, 20}, {800, 600}));
    EXPECT_EQ(m_seen, (Seen{"moved 10,20", "resized 800x600"}));
    // Nothing changed, so nothing is reported, yet the answer is true: it tells that the window
    // survived, not that an event went out.
    EXPECT_TRUE(m_reporter->report_geometry({10, 20}, {800, 600}));
    EXPECT_TRUE(m_reporter->report_geometry({-5, 20}, {800, 600}));
    EXPECT_TRUE(m_reporter->report_geometry({-5, 20}, {800, 601}));
    EXPECT_EQ(m_seen, (Seen{"moved 10,20", "resized 800x600", "moved -5,20", "resized 800x601"}));
}

TEST_F(WindowReporterTest, AWindowsStartingPointIsNoNews) {
    // Records the values without calling the callback, so only later differences count.
    m_reporter->assume_reported({10, 20}, {800, 600});
    EXPECT_TRUE(m_reporter->report_geometry({10, 20}, {800, 600}));
    EXPECT_TRUE(m_seen.empty());
    EXPECT_TRUE(m_reporter->report_geometry({10, 20}, {640, 600}));
    EXPECT_EQ(m_seen, (Seen{"resized 640x600"}));
}

TEST_F(WindowReporterTest, ReportsTheStatesThatChangedInOrderAfterRecordingThemAll) {
    WindowStates heard;
    // Declared before it is filled so that the callback can capture it and ask for the states in
    // the middle of a report.
    std::unique_ptr<WindowReporter> reporter;
    reporter = std::make_unique<WindowReporter>([&](const WindowEvent& event) {
        m_seen.push_back(describe(event));
        heard = reporter->states();
    });
    // A new reporter starts with every state false, so this is no change.
    EXPECT_TRUE(reporter->report_states({.maximized = false, .minimized = false}));
    EXPECT_TRUE(m_seen.empty());
    EXPECT_TRUE(
        reporter->report_states({.maximized = true, .minimized = true, .fullscreen = true}));
    EXPECT_EQ(m_seen, (Seen{"maximized", "minimized", "fullscreen"}));
    // The first report already heard every new state.
    EXPECT_EQ(heard, (WindowStates{true, true, true}));
    // Fullscreen is left out and therefore false. Against the recorded true, true, true, that
    // leaves two changes, while maximized stays silent.
    EXPECT_TRUE(reporter->report_states({.maximized = true, .minimized = false}));
    EXPECT_EQ(m_seen, (Seen{"maximized", "minimized", "fullscreen", "unminimized", "windowed"}));
    EXPECT_EQ(reporter->states(), (WindowStates{.maximized = true}));
}

TEST_F(WindowReporterTest, StopsReportingOnceAReportDestroyedTheWindow) {
    struct Case {
        const char* destroy_on;
        Seen seen;
    };
    // Each row stops one event later in the same fixed sequence, so each point at which a report
    // can end the window is covered.
    const Case cases[] = {
        {"moved 1,2", {"moved 1,2"}},
        {"resized 3x4", {"moved 1,2", "resized 3x4"}},
        {"maximized", {"moved 1,2", "resized 3x4", "maximized"}},
        {"minimized", {"moved 1,2", "resized 3x4", "maximized", "minimized"}},
        {"fullscreen", {"moved 1,2", "resized 3x4", "maximized", "minimized", "fullscreen"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.destroy_on);
        // The previous case destroyed its reporter, so every case needs a fresh one, which also
        // has no earlier geometry or states to suppress events.
        SetUp();
        m_seen.clear();
        m_destroy_on = test.destroy_on;
        // Taken before the reports, because m_reporter is null once they are done.
        const auto alive = m_reporter->liveness();
        // The && matters: when the geometry report destroys the reporter, the second call would go
        // through a null m_reporter.
        const bool survived = m_reporter->report_geometry({1, 2}, {3, 4}) &&
                              m_reporter->report_states({true, true, true});
        EXPECT_FALSE(survived);
        EXPECT_FALSE(alive.alive());
        EXPECT_EQ(m_reporter, nullptr);
        EXPECT_EQ(m_seen, test.seen);
    }
}

TEST_F(WindowReporterTest, AReportThatLeavesTheWindowSaysSo) {
    const auto alive = m_reporter->liveness();
    EXPECT_TRUE(m_reporter->report(window_event::Destroyed{}));
    EXPECT_TRUE(alive.alive());
    m_destroy_on = "destroyed";
    // The same event goes out again: report() passes on what it is given without comparing it to
    // earlier events.
    EXPECT_FALSE(m_reporter->report(window_event::Destroyed{}));
    EXPECT_FALSE(alive.alive());
}

TEST(WindowReporter, ReportsToNobodyWithoutACallback) {
    WindowReporter reporter(nullptr);
    EXPECT_TRUE(reporter.report(window_event::CloseRequested{}));
    EXPECT_TRUE(reporter.report_geometry({1, 2}, {3, 4}));
    EXPECT_TRUE(reporter.report_states({.fullscreen = true}));
    // The states are recorded even when there is nobody to tell.
    EXPECT_EQ(reporter.states(), (WindowStates{.fullscreen = true}));
}

} // namespace
} // namespace shell
