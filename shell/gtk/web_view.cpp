#include "shell/gtk/web_view.h"

#include "shell/core/origin.h"
#include "shell/gtk/signal_guard.h"

#include <optional>
#include <utility>

namespace shell::gtk {

namespace {

using UserScriptHandle = Handle<WebKitUserScript, webkit_user_script_unref>;

void add_script(WebKitUserContentManager* manager, std::string_view source,
                WebKitUserContentInjectedFrames frames, const char* world) {
    const std::string text(source);
    const UserScriptHandle script(
        world == nullptr
            ? webkit_user_script_new(text.c_str(), frames,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
            : webkit_user_script_new_for_world(text.c_str(), frames,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
}

} // namespace

Result<std::unique_ptr<WebView>>
WebView::create(const WindowDescription& description, WebKitWebContext* context,
                Acceleration acceleration,
                std::function<void(PageRequest, PageReply)> on_page_request) {
    std::optional<std::string> bridge_script;
    if (!description.page_bridge_global.empty()) {
        bridge_script = SHELL_TRY(shell::page_bridge::page_script(description.page_bridge_global));
    }

    // One content manager per web view: the bridge's handler and scripts belong to this
    // window alone. The bridge's scripts come first, so the page global exists before any
    // initialization script of the window runs.
    ObjectHandle<WebKitUserContentManager> content_manager(webkit_user_content_manager_new());
    if (bridge_script) {
        add_script(content_manager.get(), *bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                   nullptr);
    }
    add_script(content_manager.get(), page_bridge::isolated_script(),
               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, page_bridge::world_name);
    for (const auto& script : description.initialization_scripts) {
        add_script(content_manager.get(), script.source,
                   script.frames == ScriptFrames::MainFrameOnly
                       ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                       : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                   nullptr);
    }

    const ObjectHandle<WebKitSettings> settings(webkit_settings_new());
    if (acceleration == Acceleration::Never) {
        webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    auto web_view = adopt_floating(WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                     content_manager.get(), "settings", settings.get(), nullptr)));
    return std::make_unique<WebView>(ConstructionKey{}, description, std::move(web_view),
                                     std::move(content_manager), std::move(on_page_request));
}

WebView::WebView(ConstructionKey /*key*/, const WindowDescription& description,
                 ObjectHandle<WebKitWebView> web_view,
                 ObjectHandle<WebKitUserContentManager> content_manager,
                 std::function<void(PageRequest, PageReply)> on_page_request)
    : m_web_view(std::move(web_view)), m_content_manager(std::move(content_manager)),
      m_on_page_request(std::move(on_page_request)), m_address(description.url),
      m_waiting_page(description.waiting_page), m_unreachable_page(description.unreachable_page) {}

WebView::~WebView() {
    g_signal_handlers_disconnect_by_data(m_content_manager.get(), this);
    g_signal_handlers_disconnect_by_data(m_web_view.get(), this);
}

void WebView::start() {
    gpointer self = this;
    connect_signal(m_web_view.get(), "load-changed", &on_load_changed, self);
    connect_signal(m_web_view.get(), "load-failed", &on_load_failed, self);
    connect_signal(m_web_view.get(), "web-process-terminated", &on_web_process_terminated, self);
    connect_signal(m_web_view.get(), "enter-notify-event", &on_crossing, self);
    connect_signal(m_web_view.get(), "leave-notify-event", &on_crossing, self);
    // The handler is connected before it is registered, as WebKit asks, and only in the
    // isolated world: no main world, the embedded frames' included, can post to it.
    const std::string signal =
        std::string("script-message-with-reply-received::") + page_bridge::handler_name;
    connect_signal(m_content_manager.get(), signal.c_str(), &on_script_message, self);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        m_content_manager.get(), page_bridge::handler_name, page_bridge::world_name);

    if (m_waiting_page.empty()) {
        webkit_web_view_load_uri(m_web_view.get(), m_address.c_str());
    } else {
        // The waiting page is the window's first page, committed at the address so that its
        // title bar works; reloading it loads the address. The address's own load starts once
        // the waiting page has committed (on_load_changed): started now, it would replace the
        // waiting page's load before anything is shown, and the window would stay blank until
        // the server answers.
        m_waiting = true;
        webkit_web_view_load_alternate_html(m_web_view.get(), m_waiting_page.c_str(),
                                            m_address.c_str(), m_address.c_str());
        m_waiting_page = {};
    }
    gtk_widget_show(widget());
}

void WebView::start_address_load() {
    m_waiting = false;
    webkit_web_view_load_uri(m_web_view.get(), m_address.c_str());
}

void WebView::on_load_changed(WebKitWebView* /*web_view*/, WebKitLoadEvent event, gpointer self) {
    without_unwinding("load-changed", [&] {
        auto* view = static_cast<WebView*>(self);
        if (event == WEBKIT_LOAD_STARTED) {
            view->m_load_pending = true;
        } else if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
            view->m_load_pending = false;
        }
        if (event == WEBKIT_LOAD_FINISHED && view->m_waiting) {
            // The waiting page ended without committing (its load failed): the address's load
            // starts all the same, as it would have at the waiting page's commit.
            view->start_address_load();
            return;
        }
        if (event == WEBKIT_LOAD_COMMITTED) {
            view->on_committed();
        }
    });
}

void WebView::on_committed() {
    // The committed document's address is the address of its main resource (after any
    // redirect). webkit_web_view_get_uri() is not: once the shell has asked the web view for
    // another address, it gives that address at once, even at the commit of a load that was
    // under way when the shell asked, whose notice WebKit may handle only afterwards; and for
    // WebKit's own error page it gives the address that failed, while the document is
    // about:blank. It stands in only for a document without a main resource.
    WebKitWebView* web_view = m_web_view.get();
    WebKitWebResource* resource = webkit_web_view_get_main_resource(web_view);
    const char* uri = resource != nullptr ? webkit_web_resource_get_uri(resource)
                                          : webkit_web_view_get_uri(web_view);
    // Each commit starts a new document generation, which refuses every request the old
    // document still sends.
    m_document.commit(uri != nullptr ? uri : "");
    // The bridge's script of the document learns its generation from this, with no message
    // of its own (see shell/gtk/page_bridge.h). Nobody wants the script's result, and the
    // cancellable says so before the call: WebKit runs the script all the same, but converts
    // no result, so this process never starts a script engine of its own for it (it would,
    // for a result, even with no callback to take it), and none starts before the page's
    // first command.
    const auto told = page_bridge::told_script(m_document.generation());
    const ObjectHandle<GCancellable> no_result(g_cancellable_new());
    g_cancellable_cancel(no_result.get());
    webkit_web_view_evaluate_javascript(web_view, told.c_str(), static_cast<gssize>(told.size()),
                                        page_bridge::world_name, nullptr, no_result.get(), nullptr,
                                        nullptr);
    if (m_waiting) {
        // The waiting page has committed, and its document stays shown until the address's
        // page commits in its place. Its text came with it, so the web process builds the
        // whole page before it takes the address's load; started only once this process has
        // heard that the page finished, the load would wait a round trip through this
        // process, behind whatever this process is doing at the time.
        start_address_load();
    }
}

gboolean WebView::on_load_failed(WebKitWebView* /*web_view*/, WebKitLoadEvent event,
                                 const char* failing_uri, GError* error, gpointer self) {
    // On failure WebKit shows its own error page, as it does for any page but the address's.
    return without_unwinding("load-failed", FALSE, [&] {
        return static_cast<WebView*>(self)->show_unreachable_page(event, failing_uri, error)
                   ? TRUE
                   : FALSE;
    });
}

bool WebView::show_unreachable_page(WebKitLoadEvent event, const char* failing_uri,
                                    const GError* error) {
    // WebKit reports here only the loads of the top-level frame. Its own error page is a
    // document at about:blank, where no page command is granted: in a window without a native
    // frame the user could neither move nor close it. A page of the address's origin that
    // could not be loaded is shown as the program's own page instead, committed at that
    // address so that its title bar works; the web view commits it as the document at the
    // address because the shell loads it, and no page can do the same. The failure of a page
    // of any other origin keeps WebKit's page, and gains nothing.
    m_load_pending = false;
    if (m_unreachable_page.empty() || failing_uri == nullptr) {
        return false;
    }
    // A load that failed after its commit leaves the page of the origin it committed, and a
    // load that was stopped, or became a download, did not fail at all.
    if (event == WEBKIT_LOAD_COMMITTED ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
        return false;
    }
    if (!same_origin(failing_uri, m_address)) {
        return false;
    }
    // Loaded in place of the failed load, the page takes that load's place in the history,
    // and reloading it loads the address that failed.
    webkit_web_view_load_alternate_html(m_web_view.get(), m_unreachable_page.c_str(), failing_uri,
                                        failing_uri);
    return true;
}

void WebView::on_web_process_terminated(WebKitWebView* /*web_view*/,
                                        WebKitWebProcessTerminationReason /*reason*/,
                                        gpointer self) {
    // The document went with its process; a reload commits a new one.
    without_unwinding("web-process-terminated",
                      [&] { static_cast<WebView*>(self)->m_document.end(); });
}

gboolean WebView::on_crossing(GtkWidget* /*widget*/, GdkEventCrossing* /*event*/, gpointer self) {
    // Kept from WebKit while a load is pending (see m_load_pending); the motion that follows
    // tells the page where the pointer is.
    return static_cast<WebView*>(self)->m_load_pending ? TRUE : FALSE;
}

gboolean WebView::on_script_message(WebKitUserContentManager* /*manager*/, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self) {
    // A reply the failed handler did not settle rejects the page's promise when it goes
    // (page_bridge::make_reply), so the message counts as handled either way.
    return without_unwinding("script-message-with-reply-received", TRUE, [&] {
        static_cast<WebView*>(self)->answer(message, reply);
        return TRUE;
    });
}

void WebView::answer(JSCValue* message, WebKitScriptMessageReply* reply) {
    auto answer = page_bridge::make_reply(reply, message);
    auto read = page_bridge::read_message(message);
    if (!read) {
        answer(std::unexpected(read.error()));
        return;
    }
    if (std::holds_alternative<page_bridge::Hello>(*read)) {
        answer(std::to_string(m_document.generation()));
        return;
    }
    auto& request = std::get<page_bridge::Request>(*read);
    auto page_url = m_document.page_url_of(request.generation);
    if (!page_url) {
        answer(std::unexpected(page_url.error()));
        return;
    }
    // A copy, because the request may destroy this object and with it the callback.
    const auto on_page_request = m_on_page_request;
    if (!on_page_request) {
        answer(fail("the shell takes no page commands"));
        return;
    }
    on_page_request(PageRequest{std::move(request.command), std::move(*page_url)},
                    std::move(answer));
}

} // namespace shell::gtk
