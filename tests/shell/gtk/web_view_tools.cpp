/*
 * Helps tests reach into a running GTK window: it finds a web view by its window's title, runs
 * JavaScript in it and waits for the answer as text, and ends an application that runs too long.
 * All of it relies on GTK's main loop, which delivers both the script's answer and the deadline.
 */
#include "tests/shell/gtk/web_view_tools.h"

#include "shell/gtk/handle.h"
#include "tests/shell/gtk/display_tools.h"

#include <gtk/gtk.h>
#include <memory>
#include <optional>

namespace shell::gtk::testing {

// Null when no window matches. The loop does not stop at a match, so with equal titles the last
// one listed wins.
WebKitWebView* web_view_of(const std::string& title) {
    WebKitWebView* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        const char* window_title = gtk_window_get_title(window);
        // The window holds its web view in a container of its own (the waiting page shows
        // over it): the web view is the innermost of the single children.
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
        while (child != nullptr && !WEBKIT_IS_WEB_VIEW(child) && GTK_IS_BIN(child)) {
            child = gtk_bin_get_child(GTK_BIN(child));
        }
        // A window without a title gives null, which must be ruled out before the comparison with
        // a std::string.
        if (window_title != nullptr && title == window_title && WEBKIT_IS_WEB_VIEW(child)) {
            found = WEBKIT_WEB_VIEW(child);
        }
    }
    // Frees the list alone; the windows in it belong to GTK.
    g_list_free(windows);
    return found;
}

std::string run_async_function(WebKitWebView* web_view, const std::string& body, const char* world,
                               std::chrono::milliseconds limit) {
    struct Call {
        std::optional<std::string> result;
    };
    // The callback may come after the wait has given up, so the call's state is shared with it.
    auto call = std::make_shared<Call>();
    // A C callback takes one plain pointer, so a second shared_ptr to the state travels on the
    // heap. release() hands it to the callback.
    auto owner = std::make_unique<std::shared_ptr<Call>>(call);
    webkit_web_view_call_async_javascript_function(
        web_view, body.c_str(), -1, nullptr, world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes the heap copy back, so it is freed on the error path too.
            const std::unique_ptr<std::shared_ptr<Call>> state(
                static_cast<std::shared_ptr<Call>*>(data));
            ErrorHandle error;
            const ObjectHandle<JSCValue> value(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                      result, error.out()));
            if (!value) {
                (*state)->result = std::string("error: ") + (error ? error.get()->message : "");
                return;
            }
            const StringHandle text(jsc_value_to_string(value.get()));
            (*state)->result = text ? text.get() : "";
        },
        owner.release());
    tarnwick::testing::pump_until([&] { return call->result.has_value(); }, limit);
    // "no answer" means the limit passed; a script that failed gives "error: " and its message.
    return call->result.value_or("no answer");
}

Deadline::Deadline(App& app, guint seconds)
    : m_app(app), m_source(g_timeout_add_seconds(seconds, &expire, this)) {}

Deadline::~Deadline() {
    if (m_source != 0) {
        g_source_remove(m_source);
    }
}

gboolean Deadline::expire(gpointer self) {
    auto* deadline = static_cast<Deadline*>(self);
    // Returning G_SOURCE_REMOVE ends the source, so the destructor must not remove that id again.
    deadline->m_source = 0;
    deadline->m_app.exit(124);
    return G_SOURCE_REMOVE;
}

} // namespace shell::gtk::testing
