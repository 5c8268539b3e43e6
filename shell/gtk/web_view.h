#pragma once

// The web view that fills a window: its page scripts and page-command bridge, its loads and
// their commits, the waiting page shown until the address's own page commits, and the page of
// the program's own shown in place of a page of the address's origin that cannot be loaded.

#include "shell/core/backend.h"
#include "shell/gtk/handle.h"
#include "shell/gtk/page_bridge.h"

#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <webkit2/webkit2.h>

namespace shell::gtk {

// How a new window's web view draws.
enum class Acceleration { SystemDefault, Never };

class WebView {
public:
    // Makes the web view with the description's scripts, loading nothing yet. Fails, before any
    // web view exists, when the page bridge's script cannot be made.
    static Result<std::unique_ptr<WebView>>
    create(const WindowDescription& description, WebKitWebContext* context,
           Acceleration acceleration, std::function<void(PageRequest, PageReply)> on_page_request);

private:
    struct ConstructionKey {};

public:
    WebView(ConstructionKey key, const WindowDescription& description,
            ObjectHandle<WebKitWebView> web_view,
            ObjectHandle<WebKitUserContentManager> content_manager,
            std::function<void(PageRequest, PageReply)> on_page_request);
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;
    ~WebView();

    // Connects the web view's handlers and starts loading: the waiting page first when the
    // description has one, else the address. The window connects its own handlers of the
    // widget's pointer events before, so that they run first.
    void start();

    GtkWidget* widget() const { return GTK_WIDGET(m_web_view.get()); }

private:
    // Ends the waiting page's wait: the address's own page loads, and commits in its place.
    void start_address_load();
    void on_committed();
    bool show_unreachable_page(WebKitLoadEvent event, const char* failing_uri, const GError* error);
    void answer(JSCValue* message, WebKitScriptMessageReply* reply);

    static void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer self);
    static gboolean on_load_failed(WebKitWebView* web_view, WebKitLoadEvent event,
                                   const char* failing_uri, GError* error, gpointer self);
    static void on_web_process_terminated(WebKitWebView* web_view,
                                          WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean on_crossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer self);

    // Our own references: the objects stay valid (if disposed) until this object goes, so the
    // destructor can always disconnect its handlers.
    ObjectHandle<WebKitWebView> m_web_view;
    ObjectHandle<WebKitUserContentManager> m_content_manager;
    std::function<void(PageRequest, PageReply)> m_on_page_request;

    // The window's address, whose load starts once the waiting page has committed
    // (m_waiting), and the page of the program's own shown when a page of its origin cannot be
    // loaded (empty: none).
    std::string m_address;
    std::string m_waiting_page;
    bool m_waiting = false;
    // A load of the top-level frame has started and not yet committed or failed. Meanwhile the
    // pointer's crossings into and out of the web view are kept from WebKit (on_crossing):
    // WebKit 2.50 holds the mouse move it makes of a crossing, and every mouse event after it,
    // until the pending load commits, so the shown page, the waiting page among them, would not
    // hear a click on its title bar until the server answered, and the click would then land in
    // the page that replaces it.
    bool m_load_pending = false;
    std::string m_unreachable_page;
    // The document whose load committed last, with its address: the only document whose
    // requests are taken, and the only page address the shell judges requests by.
    shell::page_bridge::CommittedDocument m_document;
};

} // namespace shell::gtk
