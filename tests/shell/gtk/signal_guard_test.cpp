/*
 * Checks that without_unwinding stops a C++ exception before it reaches GLib's C code, logs it and
 * returns the caller's failure value, and that it otherwise passes the handler's own value
 * through. LogCapture takes GLib's default log handler for the length of a test, so the messages
 * can be compared.
 */
#include "shell/gtk/signal_guard.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace shell::gtk {
namespace {

// Collects what the backend writes to GLib's log while it exists.
class LogCapture {
public:
    // GLib keeps this pointer until the destructor puts the previous handler back, so the object
    // must not be copied or moved.
    LogCapture() { m_previous = g_log_set_default_handler(&keep, this); }
    ~LogCapture() { g_log_set_default_handler(m_previous, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return m_lines; }

private:
    static void keep(const gchar* /*domain*/, GLogLevelFlags /*level*/, const gchar* message,
                     gpointer self) {
        static_cast<LogCapture*>(self)->m_lines.emplace_back(message);
    }

    GLogFunc m_previous = nullptr;
    std::vector<std::string> m_lines;
};

TEST(WithoutUnwinding, AHandlerThatThrowsGivesGLibItsFailureValueAndSaysWhy) {
    const LogCapture log;
    // The lambda only throws, so its return type has to be written out; it would be deduced as
    // void otherwise.
    const gboolean handled = without_unwinding("delete-event", TRUE, []() -> gboolean {
        throw std::runtime_error("the shell could not take the request");
    });
    EXPECT_EQ(handled, TRUE);
    bool ran_on = false;
    without_unwinding("destroy", [&] {
        ran_on = true;
        // An int carries no message, so the expected log line ends without a reason.
        throw 7;
    });
    EXPECT_TRUE(ran_on);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "delete-event stopped by an exception: the shell could not take "
                               "the request",
                               "destroy stopped by an exception",
                           }));
}

TEST(WithoutUnwinding, AHandlerThatReturnsGivesItsOwnValue) {
    const LogCapture log;
    // The failure value FALSE differs from the returned TRUE, which shows which of the two came
    // back.
    EXPECT_EQ(without_unwinding("motion-notify-event", FALSE, [] { return TRUE; }), TRUE);
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
} // namespace shell::gtk
