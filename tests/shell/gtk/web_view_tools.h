#pragma once

// What the real-window tests use to reach into a web view of this process, and a deadline that
// keeps a failing test from hanging the event loop.

#include "shell/core/app.h"

#include <chrono>
#include <glib.h>
#include <string>
#include <webkit2/webkit2.h>

namespace shell::gtk::testing {

// The web view of this process's window with the title, reached the way GTK lists its windows;
// null when there is none.
WebKitWebView* web_view_of(const std::string& title);

// Runs the body of an async function in the script world of the web view's top frame (null:
// the page's own world) and gives back what the function returned, as text; "error: <message>"
// when it threw, "no answer" when none came within the limit.
std::string run_async_function(WebKitWebView* web_view, const std::string& body, const char* world,
                               std::chrono::milliseconds limit);

// Ends the app's run with status 124 if the test has not ended it by the deadline, so that a
// failure can never hang the loop.
class Deadline {
public:
    Deadline(App& app, guint seconds);
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline();

private:
    static gboolean expire(gpointer self);

    App& m_app;
    guint m_source;
};

} // namespace shell::gtk::testing
