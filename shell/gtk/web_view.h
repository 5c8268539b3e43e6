#pragma once

// The web view that fills a window: its page scripts and page-command bridge, and what it does
// with the pages it is sent to. That is the page policy's (shell/core/page_policy.h): the web
// view reports what WebKit tells it as page events and carries out the actions the policy
// answers with (the waiting page, in a view of its own over the web view while the server's
// page loads, the unreachable page, navigations handed to the desktop, downloads, a crashed or
// hung page, the page's close, permissions, keys). Of its own, it keeps drops from outside from
// leaving the page or running in it (scripts/drop_guard.js, drops.h) and trims the context menu
// (context_menu.h).

#include "shell/core/backend.h"
#include "shell/core/page_policy.h"
#include "shell/gtk/handle.h"
#include "shell/gtk/page_bridge.h"

#include <cstdint>
#include <functional>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <webkit2/webkit2.h>

namespace shell::gtk {

// How a new window's web view draws.
enum class Acceleration { SystemDefault, Never };

// What the web view asks of the window that holds it.
struct WebViewHost {
    // The page agreed to close, or cannot be asked: the window reports its close request.
    std::function<void()> close;
    // A web view shown over the window's own (the waiting page's) was made: the window takes
    // the pointer's presses and motions in it as in its own.
    std::function<void(GtkWidget*)> follow_pointer;
};

class WebView {
public:
    // Makes the web view with the description's scripts, loading nothing yet. Fails, before any
    // web view exists, when the page bridge's script cannot be made. The asset scheme names the
    // shell's own origin (empty: none).
    static Result<std::unique_ptr<WebView>>
    create(const WindowDescription& description, WebKitWebContext* context,
           Acceleration acceleration, const std::string& asset_scheme,
           std::function<void(PageRequest, PageReply)> on_page_request);

private:
    struct ConstructionKey {};

public:
    WebView(ConstructionKey key, PagePolicySettings settings, ObjectHandle<WebKitWebView> web_view,
            ObjectHandle<WebKitUserContentManager> content_manager,
            std::function<void(PageRequest, PageReply)> on_page_request);
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;
    // Cancels the downloads under way, which leave no file behind.
    ~WebView();

    // Connects the web view's handlers and starts loading the address; when the description has
    // a waiting page and nothing commits in time, the waiting page shows over the load. The
    // window connects its own handlers of the web view's pointer events before, so that they
    // run first.
    void start(WebViewHost host);

    // The window's close was asked for: the page's unload handlers run first (they may ask the
    // user), unless the page cannot answer; host.close runs once the window may close.
    void request_close();

    // What the window holds: the web view, with the waiting page's over it while that shows.
    GtkWidget* widget() const { return m_frame.get(); }
    // The window's own web view, whose pointer events the window takes.
    GtkWidget* web_view_widget() const { return GTK_WIDGET(m_web_view.get()); }
    // The waiting page's view while it shows; null otherwise.
    GtkWidget* waiting_view_widget() const {
        return m_waiting_view ? GTK_WIDGET(m_waiting_view.get()) : nullptr;
    }
    // A document has committed in the window, the waiting page's included. Until then the
    // window shows no title bar, and moving it is the window's own work.
    bool shows_a_document() const { return m_shows_a_document; }

private:
    struct Download {
        ObjectHandle<WebKitDownload> download;
        std::optional<DownloadOutcome> outcome;
    };

    // Reports the event to the policy and carries out what it answers, but for the answers to
    // a decision of WebKit's, which the caller applies (see decided()). Returns the answer.
    PageActions handle(const PageEvent& event);
    void carry_out(const PageAction& action);
    void on_committed();
    void tell_generation(WebKitWebView* web_view);
    void show_waiting_page(const page_action::ShowWaitingPage& page);
    void drop_waiting_view();
    void wake_after(std::chrono::milliseconds delay);
    void offer_hung_page_dialog();
    void dismiss_hung_page_dialog();
    void answer(JSCValue* message, WebKitScriptMessageReply* reply);
    void end_download(std::uint64_t id);

    static void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer self);
    static void on_waiting_load_changed(WebKitWebView* web_view, WebKitLoadEvent event,
                                        gpointer self);
    static gboolean on_waiting_decide_policy(WebKitWebView* web_view,
                                             WebKitPolicyDecision* decision,
                                             WebKitPolicyDecisionType type, gpointer self);
    static gboolean on_load_failed(WebKitWebView* web_view, WebKitLoadEvent event,
                                   const char* failing_uri, GError* error, gpointer self);
    static gboolean on_decide_policy(WebKitWebView* web_view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* on_create(WebKitWebView* web_view, WebKitNavigationAction* action,
                                gpointer self);
    static void on_web_process_terminated(WebKitWebView* web_view,
                                          WebKitWebProcessTerminationReason reason, gpointer self);
    static void on_responsive(GObject* web_view, GParamSpec* property, gpointer self);
    static void on_close(WebKitWebView* web_view, gpointer self);
    static gboolean on_permission(WebKitWebView* web_view, WebKitPermissionRequest* request,
                                  gpointer self);
    static gboolean on_enter_fullscreen(WebKitWebView* web_view, gpointer self);
    static gboolean on_show_notification(WebKitWebView* web_view, WebKitNotification* notification,
                                         gpointer self);
    static gboolean on_context_menu(WebKitWebView* web_view, WebKitContextMenu* menu,
                                    GdkEvent* event, WebKitHitTestResult* hit, gpointer self);
    static void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                      GtkSelectionData* data, guint info, guint time,
                                      gpointer self);
    static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean on_key_press_first(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean on_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer self);
    static gboolean on_crossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer self);
    static void on_download_started(WebKitWebContext* context, WebKitDownload* download,
                                    gpointer self);
    static gboolean on_decide_destination(WebKitDownload* download, const char* suggested_name,
                                          gpointer self);
    static void on_download_failed(WebKitDownload* download, GError* error, gpointer self);
    static void on_download_finished(WebKitDownload* download, gpointer self);
    static void on_hung_page_answer(GtkDialog* dialog, gint response, gpointer self);

    std::optional<std::uint64_t> download_id(WebKitDownload* download) const;

    // Our own references: the objects stay valid (if disposed) until this object goes, so the
    // destructor can always disconnect its handlers.
    ObjectHandle<WebKitWebView> m_web_view;
    // The overlay that holds the web view, and the waiting page's view over it while it shows.
    ObjectHandle<GtkWidget> m_frame;
    // The waiting page's own view, shown over the web view while the web view's first load goes
    // on (a load in the web view itself would stop that one), and dropped at its commit. It
    // shares the web view's process and content manager, so the bridge hears its title bar.
    ObjectHandle<WebKitWebView> m_waiting_view;
    bool m_shows_a_document = false;
    ObjectHandle<WebKitUserContentManager> m_content_manager;
    ObjectHandle<WebKitWebContext> m_context;
    std::function<void(PageRequest, PageReply)> m_on_page_request;
    WebViewHost m_host;
    PagePolicy m_policy;

    // A load of the top-level frame has started and not yet committed or failed. Meanwhile the
    // pointer's crossings into and out of the web view are kept from WebKit (on_crossing):
    // WebKit 2.50 holds the mouse move it makes of a crossing, and every mouse event after it,
    // until the pending load commits, so the shown page, the waiting page among them, would not
    // hear a click on its title bar until the server answered, and the click would then land in
    // the page that replaces it.
    bool m_load_pending = false;
    // The document whose load committed last, with its address: the only document whose
    // requests are taken, and the only page address the shell judges requests by.
    shell::page_bridge::CommittedDocument m_document;
    // The downloads of this web view under way, by the policy's id.
    std::map<std::uint64_t, Download> m_downloads;
    std::uint64_t m_next_download = 1;
    // The timer the policy asked for (0: none).
    guint m_wake_source = 0;
    ObjectHandle<GtkWidget> m_hung_page_dialog;
};

} // namespace shell::gtk
