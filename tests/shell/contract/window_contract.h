#pragma once

// What every backend's windows do, written once (window_contract.cpp) and run against each
// backend: the headless test double, the GTK backend on the test display, and the Win32 window
// layer under Wine. A backend's test program instantiates the suite with a maker of its windows:
//
//     INSTANTIATE_TEST_SUITE_P(Headless, WindowContract,
//                              ::testing::Values(ContractBackend{"Headless", make_maker}),
//                              ContractBackend::name_of);
//
// Sizes and positions are physical pixels throughout. A real window manager answers some
// requests on its own time, so every expectation about the system waits for it with a bounded
// real wait (the maker's pump_until), never a fixed sleep.

#include "shell/core/backend.h"
#include "tests/support/window_events.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace shell::contract {

using namespace std::chrono_literals;

// How long an expectation waits for the windowing system before it fails.
inline constexpr std::chrono::milliseconds patience = 10s;

// What the contract needs of one backend.
class WindowMaker {
public:
    virtual ~WindowMaker() = default;

    // Why the backend cannot run here (no display, say); the tests skip themselves then.
    virtual std::optional<std::string> unavailable() const { return std::nullopt; }
    // Creates a window of the description, hidden, as the backend creates every window. The
    // title is unique to the test, so that the maker can find the window on the display.
    virtual Result<std::unique_ptr<WindowBackend>> create(const WindowDescription& description,
                                                          WindowCallbacks callbacks) = 0;
    // Runs the event loop until the condition holds or the limit has passed; whether it held.
    virtual bool pump_until(const std::function<bool()>& condition,
                            std::chrono::milliseconds limit) = 0;
    // Device pixels per logical pixel where new windows open.
    virtual double scale() const = 0;
    // Whether there is a windowing system apart from the backend to ask about frames.
    virtual bool has_own_system() const = 0;
    // Whether the windowing system draws a frame around the window, as the system itself says
    // (not as the backend remembers it); nullopt while it cannot tell yet (the window is not
    // on the display yet, say).
    virtual std::optional<bool> system_draws_frame(const WindowBackend& window,
                                                   const WindowDescription& description) = 0;
    // Where the windowing system itself says the window's client area lies (its corner is the
    // outer corner of a frameless window); nullopt while it cannot tell.
    virtual std::optional<std::pair<PhysicalPosition, PhysicalSize>>
    system_geometry(const WindowBackend& window, const WindowDescription& description) = 0;
    // Whether the windowing system still has a window of the description's title.
    virtual bool system_has_window(const WindowDescription& description) = 0;
    // The system, not the shell, asks the window to close (a task bar's close, say).
    virtual void system_asks_to_close(const WindowBackend& window,
                                      const WindowDescription& description) = 0;
};

struct ContractBackend {
    std::string name;
    std::function<std::unique_ptr<WindowMaker>()> make;

    // What GoogleTest prints of the parameter.
    friend void PrintTo(const ContractBackend& backend, std::ostream* out) { *out << backend.name; }

    static std::string name_of(const ::testing::TestParamInfo<ContractBackend>& info) {
        return info.param.name;
    }
};

class WindowContract : public ::testing::TestWithParam<ContractBackend> {
protected:
    void SetUp() override;
    void TearDown() override;

    // A frameless window of 640 × 400 logical pixels with a minimum of 320 × 200, titled
    // uniquely for this test.
    WindowDescription description(const std::string& what) const;
    // Creates the window; its events are recorded in m_events.
    void create(const WindowDescription& made);
    // Shows it and waits until the system says it is shown.
    void show();
    bool pump_until(const std::function<bool()>& condition) {
        return m_maker->pump_until(condition, patience);
    }
    std::uint32_t physical(double logical) const;
    // The monitor that holds the window's outer corner (the first one when none does).
    Monitor monitor_of_window();

    template <typename Event>
    std::vector<Event> events() const {
        return test_support::events<Event>(m_events);
    }

    // Waits until an event of the kind matches.
    template <typename Event>
    bool waits_for(const std::function<bool(const Event&)>& matches) {
        return pump_until([&] {
            for (const auto& event : events<Event>()) {
                if (matches(event)) {
                    return true;
                }
            }
            return false;
        });
    }

    std::unique_ptr<WindowMaker> m_maker;
    WindowDescription m_description;
    std::unique_ptr<WindowBackend> m_window;
    std::vector<WindowEvent> m_events;
};

} // namespace shell::contract
