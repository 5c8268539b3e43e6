#include "shell/gtk/web_view.h"

#include "drop_guard_js.h"
#include "shell/core/hung_page_dialog.h"
#include "shell/core/overloaded.h"
#include "shell/gtk/context_menu.h"
#include "shell/gtk/desktop.h"
#include "shell/gtk/drops.h"
#include "shell/gtk/page_events.h"
#include "shell/gtk/signal_guard.h"

#include <algorithm>
#include <utility>

namespace shell::gtk {

namespace {

using UserScriptHandle = Handle<WebKitUserScript, webkit_user_script_unref>;

// The script world of the drop guard (scripts/drop_guard.js): its own, so that no frame but the
// top one ever has the bridge's.
constexpr const char* drop_guard_world = "drops";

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

template <typename Action>
bool has(const PageActions& actions) {
    return std::ranges::any_of(
        actions, [](const PageAction& action) { return std::holds_alternative<Action>(action); });
}

template <typename Action>
const Action* find(const PageActions& actions) {
    for (const auto& action : actions) {
        if (const auto* found = std::get_if<Action>(&action)) {
            return found;
        }
    }
    return nullptr;
}

// The answers that settle a decision of WebKit's, which the handler of that decision applies.
bool is_decision(const PageAction& action) {
    return std::holds_alternative<page_action::Allow>(action) ||
           std::holds_alternative<page_action::Cancel>(action) ||
           std::holds_alternative<page_action::Download>(action) ||
           std::holds_alternative<page_action::SaveDownloadTo>(action) ||
           std::holds_alternative<page_action::CancelDownload>(action);
}

// Keys WebKit never gives back as unhandled, as its own handling of the arrow keys takes them
// whatever the page does: Alt with the left or right arrow goes through the history before the
// page sees it.
bool is_taken_before_the_page(const page_event::KeyPressed& key) {
    return key.modifiers.alt && !key.modifiers.control &&
           (key.key == Key::Left || key.key == Key::Right);
}

void present_window_of(WebKitNotification* /*notification*/, gpointer web_view) {
    without_unwinding("clicked", [&] {
        GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(web_view));
        if (GTK_IS_WINDOW(toplevel)) {
            gtk_window_present(GTK_WINDOW(toplevel));
        }
    });
}

} // namespace

Result<std::unique_ptr<WebView>>
WebView::create(const WindowDescription& description, WebKitWebContext* context,
                Acceleration acceleration, const std::string& asset_scheme,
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
    // Every frame: a drop on an embedded frame is the whole window's load as much as one on the
    // top frame is.
    const auto drop_guard = embedded::drop_guard_js();
    add_script(content_manager.get(), std::string(drop_guard.begin(), drop_guard.end()),
               WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, drop_guard_world);
    for (const auto& script : description.initialization_scripts) {
        add_script(content_manager.get(), script.source,
                   script.frames == ScriptFrames::MainFrameOnly
                       ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                       : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                   nullptr);
    }
    for (const auto& sheet : description.style_sheets) {
        const Handle<WebKitUserStyleSheet, webkit_user_style_sheet_unref> style(
            webkit_user_style_sheet_new(sheet.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr));
        webkit_user_content_manager_add_style_sheet(content_manager.get(), style.get());
    }

    const ObjectHandle<WebKitSettings> settings(webkit_settings_new());
    if (acceleration == Acceleration::Never) {
        webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    auto web_view = adopt_floating(WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                     content_manager.get(), "settings", settings.get(), nullptr)));

    PagePolicySettings policy;
    policy.address = description.url;
    policy.asset_scheme = asset_scheme;
    policy.waiting_page = description.waiting_page;
    policy.waiting_page_over_load = true;
    policy.unreachable_page = description.unreachable_page;
    policy.stopped_page = description.stopped_page;
    policy.download_folder = download_folder();
    return std::make_unique<WebView>(ConstructionKey{}, std::move(policy), std::move(web_view),
                                     std::move(content_manager), std::move(on_page_request));
}

WebView::WebView(ConstructionKey /*key*/, PagePolicySettings settings,
                 ObjectHandle<WebKitWebView> web_view,
                 ObjectHandle<WebKitUserContentManager> content_manager,
                 std::function<void(PageRequest, PageReply)> on_page_request)
    : m_web_view(std::move(web_view)), m_frame(adopt_floating(gtk_overlay_new())),
      m_content_manager(std::move(content_manager)),
      m_context(retain(webkit_web_view_get_context(m_web_view.get()))),
      m_on_page_request(std::move(on_page_request)), m_policy(std::move(settings)) {
    gtk_container_add(GTK_CONTAINER(m_frame.get()), web_view_widget());
}

WebView::~WebView() {
    g_signal_handlers_disconnect_by_data(m_content_manager.get(), this);
    g_signal_handlers_disconnect_by_data(m_web_view.get(), this);
    g_signal_handlers_disconnect_by_data(m_context.get(), this);
    if (m_waiting_view) {
        g_signal_handlers_disconnect_by_data(m_waiting_view.get(), this);
    }
    if (m_wake_source != 0) {
        g_source_remove(m_wake_source);
    }
    dismiss_hung_page_dialog();
    // A download of a window that goes is cancelled, and the policy removes what it wrote.
    for (auto& [id, download] : m_downloads) {
        g_signal_handlers_disconnect_by_data(download.download.get(), this);
        webkit_download_cancel(download.download.get());
        (void)m_policy.handle(page_event::DownloadEnded{id, DownloadOutcome::Cancelled});
    }
}

void WebView::start(WebViewHost host) {
    m_host = std::move(host);
    gpointer self = this;
    connect_signal(m_web_view.get(), "load-changed", &on_load_changed, self);
    connect_signal(m_web_view.get(), "load-failed", &on_load_failed, self);
    connect_signal(m_web_view.get(), "decide-policy", &on_decide_policy, self);
    connect_signal(m_web_view.get(), "create", &on_create, self);
    connect_signal(m_web_view.get(), "web-process-terminated", &on_web_process_terminated, self);
    connect_signal(m_web_view.get(), "notify::is-web-process-responsive", &on_responsive, self);
    connect_signal(m_web_view.get(), "close", &on_close, self);
    connect_signal(m_web_view.get(), "permission-request", &on_permission, self);
    connect_signal(m_web_view.get(), "enter-fullscreen", &on_enter_fullscreen, self);
    connect_signal(m_web_view.get(), "show-notification", &on_show_notification, self);
    connect_signal(m_web_view.get(), "context-menu", &on_context_menu, self);
    // Before WebKit's own handler, which hands the data on to the page's process.
    connect_signal(m_web_view.get(), "drag-data-received", &on_drag_data_received, self);
    connect_signal(m_web_view.get(), "button-press-event", &on_button_press, self);
    connect_signal(m_web_view.get(), "scroll-event", &on_scroll, self);
    connect_signal(m_web_view.get(), "enter-notify-event", &on_crossing, self);
    connect_signal(m_web_view.get(), "leave-notify-event", &on_crossing, self);
    connect_signal(m_web_view.get(), "key-press-event", &on_key_press_first, self);
    // After WebKit's own handler, which takes every key to the page and lets the emission go on
    // only for the keys the page did not handle, when it sends them again.
    g_signal_connect_data(m_web_view.get(), "key-press-event",
                          reinterpret_cast<GCallback>(&on_key_press), self, nullptr,
                          G_CONNECT_AFTER);
    connect_signal(m_context.get(), "download-started", &on_download_started, self);
    // The handler is connected before it is registered, as WebKit asks, and only in the
    // isolated world: no main world, the embedded frames' included, can post to it.
    const std::string signal =
        std::string("script-message-with-reply-received::") + page_bridge::handler_name;
    connect_signal(m_content_manager.get(), signal.c_str(), &on_script_message, self);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        m_content_manager.get(), page_bridge::handler_name, page_bridge::world_name);

    for (const auto& action : m_policy.start()) {
        carry_out(action);
    }
    gtk_widget_show(web_view_widget());
    gtk_widget_show(widget());
}

void WebView::request_close() {
    (void)handle(page_event::CloseRequested{});
}

PageActions WebView::handle(const PageEvent& event) {
    auto actions = m_policy.handle(event);
    for (const auto& action : actions) {
        if (!is_decision(action)) {
            // Closing may destroy this object with its window: it is the last thing done.
            if (std::holds_alternative<page_action::Close>(action)) {
                const auto close = m_host.close;
                if (close) {
                    close();
                }
                return {};
            }
            carry_out(action);
        }
    }
    return actions;
}

void WebView::carry_out(const PageAction& action) {
    WebKitWebView* view = m_web_view.get();
    std::visit(
        overloaded{
            [&](const page_action::Load& load) {
                webkit_web_view_load_uri(view, load.url.c_str());
            },
            [&](const page_action::ShowOwnPage& page) {
                // Committed by the shell as the document at the address, which no page can
                // do; loaded in place of a failed load, it takes that load's place in the
                // history, and reloading it loads the address.
                webkit_web_view_load_alternate_html(view, page.html.c_str(), page.url.c_str(),
                                                    page.url.c_str());
            },
            [&](const page_action::ShowWaitingPage& page) { show_waiting_page(page); },
            [&](const page_action::Reload&) { webkit_web_view_reload(view); },
            [&](const page_action::OpenExternally& open) {
                GtkWidget* toplevel = gtk_widget_get_toplevel(widget());
                open_with_default_handler(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
                                          open.url);
            },
            [&](const page_action::Notify& message) { notify(message.summary, message.body); },
            [&](const page_action::AskPageToClose&) { webkit_web_view_try_close(view); },
            [&](const page_action::OfferHungPageDialog&) { offer_hung_page_dialog(); },
            [&](const page_action::DismissHungPageDialog&) { dismiss_hung_page_dialog(); },
            [&](const page_action::EndProcessAndReload&) {
                webkit_web_view_terminate_web_process(view);
                webkit_web_view_reload(view);
            },
            [&](const page_action::RecordPageAddress& record) {
                // Each commit starts a new document generation, which refuses every request
                // the old document still sends; a document without an address is refused
                // every command.
                m_document.commit(record.url.value_or(""));
            },
            [&](const page_action::SetZoom& zoom) {
                webkit_web_view_set_zoom_level(view, zoom.level);
            },
            [&](const page_action::GoBack&) { webkit_web_view_go_back(view); },
            [&](const page_action::GoForward&) { webkit_web_view_go_forward(view); },
            [&](const page_action::WakeAfter& wake) { wake_after(wake.delay); },
            // The decisions are the caller's; closing is handle()'s.
            [](const auto&) {},
        },
        action);
}

void WebView::show_waiting_page(const page_action::ShowWaitingPage& page) {
    if (m_waiting_view) {
        return;
    }
    // Related to the web view: the same web process and content manager, so the waiting page
    // costs no process of its own and its title bar's commands reach this object's handler.
    m_waiting_view =
        adopt_floating(WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(m_web_view.get())));
    WebKitWebView* view = m_waiting_view.get();
    gpointer self = this;
    connect_signal(view, "load-changed", &on_waiting_load_changed, self);
    connect_signal(view, "decide-policy", &on_waiting_decide_policy, self);
    // Nothing dropped on it is opened there: its document only waits.
    gtk_drag_dest_unset(GTK_WIDGET(view));
    if (m_host.follow_pointer) {
        m_host.follow_pointer(GTK_WIDGET(view));
    }
    gtk_overlay_add_overlay(GTK_OVERLAY(m_frame.get()), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    webkit_web_view_load_alternate_html(view, page.html.c_str(), page.url.c_str(),
                                        page.url.c_str());
}

void WebView::drop_waiting_view() {
    if (!m_waiting_view) {
        return;
    }
    const auto view = std::move(m_waiting_view);
    g_signal_handlers_disconnect_by_data(view.get(), this);
    const bool had_focus = gtk_widget_has_focus(GTK_WIDGET(view.get())) != FALSE;
    gtk_widget_destroy(GTK_WIDGET(view.get()));
    if (had_focus) {
        gtk_widget_grab_focus(web_view_widget());
    }
}

void WebView::on_waiting_load_changed(WebKitWebView* web_view, WebKitLoadEvent event,
                                      gpointer self) {
    without_unwinding("load-changed", [&] {
        if (event != WEBKIT_LOAD_COMMITTED) {
            return;
        }
        auto* view = static_cast<WebView*>(self);
        // The waiting page's document is the one shown, committed at the address: its title
        // bar's commands are judged by that address until the web view's own page commits.
        const char* uri = webkit_web_view_get_uri(web_view);
        view->m_shows_a_document = true;
        view->m_document.commit(uri != nullptr ? uri : "");
        view->tell_generation(web_view);
    });
}

gboolean WebView::on_waiting_decide_policy(WebKitWebView* /*web_view*/,
                                           WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self) {
    // The waiting page goes nowhere: the one load it makes is its own document's, which is
    // shown before anything else commits.
    return without_unwinding("decide-policy", FALSE, [&]() -> gboolean {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE ||
            !static_cast<WebView*>(self)->m_shows_a_document) {
            return FALSE;
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    });
}

void WebView::wake_after(std::chrono::milliseconds delay) {
    if (m_wake_source != 0) {
        g_source_remove(m_wake_source);
    }
    m_wake_source = g_timeout_add(
        static_cast<guint>(delay.count()),
        [](gpointer self) {
            return without_unwinding("the page policy's timer", G_SOURCE_REMOVE, [&] {
                auto* view = static_cast<WebView*>(self);
                view->m_wake_source = 0;
                (void)view->handle(page_event::Woken{});
                return G_SOURCE_REMOVE;
            });
        },
        this);
}

void WebView::offer_hung_page_dialog() {
    dismiss_hung_page_dialog();
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget());
    // Not modal: the window can still be closed while the dialog is up.
    GtkWidget* dialog = gtk_message_dialog_new(
        GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
        GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", hung_page_dialog::message);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             hung_page_dialog::detail);
    const std::string wait = std::string("_") + hung_page_dialog::wait_label;
    const std::string reload = std::string("_") + hung_page_dialog::reload_label;
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), wait.c_str(), GTK_RESPONSE_CANCEL, reload.c_str(),
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_title(GTK_WINDOW(dialog), hung_page_dialog::title);
    m_hung_page_dialog = retain(dialog);
    connect_signal(dialog, "response", &on_hung_page_answer, this);
    gtk_widget_show(dialog);
}

void WebView::dismiss_hung_page_dialog() {
    if (m_hung_page_dialog) {
        const auto dialog = std::move(m_hung_page_dialog);
        g_signal_handlers_disconnect_by_data(dialog.get(), this);
        gtk_widget_destroy(dialog.get());
    }
}

void WebView::on_hung_page_answer(GtkDialog* /*dialog*/, gint response, gpointer self) {
    without_unwinding("response", [&] {
        auto* view = static_cast<WebView*>(self);
        view->dismiss_hung_page_dialog();
        (void)view->handle(page_event::HungPageAnswered{
            response == GTK_RESPONSE_ACCEPT ? HungPageChoice::Reload : HungPageChoice::Wait});
    });
}

void WebView::on_load_changed(WebKitWebView* /*web_view*/, WebKitLoadEvent event, gpointer self) {
    without_unwinding("load-changed", [&] {
        auto* view = static_cast<WebView*>(self);
        if (event == WEBKIT_LOAD_STARTED) {
            view->m_load_pending = true;
        } else if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
            view->m_load_pending = false;
        }
        if (event == WEBKIT_LOAD_COMMITTED) {
            view->on_committed();
        } else if (event == WEBKIT_LOAD_FINISHED) {
            (void)view->handle(page_event::LoadFinished{});
        }
    });
}

void WebView::on_committed() {
    // The web view's own document is shown from now on, in place of the waiting page's.
    drop_waiting_view();
    m_shows_a_document = true;
    // The committed document's address is the address of its main resource (after any
    // redirect). webkit_web_view_get_uri() is not: once the shell has asked the web view for
    // another address, it gives that address at once, even at the commit of a load that was
    // under way when the shell asked, whose notice WebKit may handle only afterwards; and for
    // WebKit's own error page it gives the address that failed, while the document is
    // about:blank. It names only a document without a main resource, which has no address.
    WebKitWebView* web_view = m_web_view.get();
    WebKitWebResource* resource = webkit_web_view_get_main_resource(web_view);
    const char* uri = resource != nullptr ? webkit_web_resource_get_uri(resource)
                                          : webkit_web_view_get_uri(web_view);
    (void)handle(page_event::Committed{uri != nullptr ? uri : "", resource != nullptr});
    tell_generation(web_view);
}

void WebView::tell_generation(WebKitWebView* web_view) {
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
}

gboolean WebView::on_load_failed(WebKitWebView* /*web_view*/, WebKitLoadEvent event,
                                 const char* failing_uri, GError* error, gpointer self) {
    // WebKit reports here only the loads of the top-level frame. When the policy shows a page
    // of the program's own in place of WebKit's error page, the failure is handled.
    return without_unwinding("load-failed", FALSE, [&]() -> gboolean {
        auto* view = static_cast<WebView*>(self);
        view->m_load_pending = false;
        const auto actions = view->handle(
            page_event::LoadFailed{failing_uri != nullptr ? failing_uri : "", load_failure(error),
                                   event == WEBKIT_LOAD_COMMITTED});
        return has<page_action::ShowOwnPage>(actions) ? TRUE : FALSE;
    });
}

gboolean WebView::on_decide_policy(WebKitWebView* /*web_view*/, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) {
    return without_unwinding("decide-policy", FALSE, [&]() -> gboolean {
        auto* view = static_cast<WebView*>(self);
        PageActions actions;
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            actions = view->handle(response_event(WEBKIT_RESPONSE_POLICY_DECISION(decision)));
        } else {
            actions =
                view->handle(navigation_event(WEBKIT_NAVIGATION_POLICY_DECISION(decision), type));
        }
        if (has<page_action::Download>(actions)) {
            webkit_policy_decision_download(decision);
            return TRUE;
        }
        if (has<page_action::Allow>(actions)) {
            // What goes ahead goes on as WebKit would take it (the policy saves as a download
            // what WebKit cannot show), through any later handler.
            return FALSE;
        }
        // Refused or handed on: not an error, and the window stays on its page.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    });
}

GtkWidget* WebView::on_create(WebKitWebView* /*web_view*/, WebKitNavigationAction* action,
                              gpointer self) {
    // window.open and the like: never a second window; the policy hands the address on, and
    // the page's window.open returns null.
    return without_unwinding("create", static_cast<GtkWidget*>(nullptr), [&] {
        (void)static_cast<WebView*>(self)->handle(navigation_event(action, true));
        return static_cast<GtkWidget*>(nullptr);
    });
}

void WebView::on_web_process_terminated(WebKitWebView* /*web_view*/,
                                        WebKitWebProcessTerminationReason reason, gpointer self) {
    without_unwinding("web-process-terminated", [&] {
        auto* view = static_cast<WebView*>(self);
        // The document went with its process; a reload commits a new one.
        view->m_document.end();
        (void)view->handle(page_event::ProcessGone{process_end(reason)});
    });
}

void WebView::on_responsive(GObject* /*web_view*/, GParamSpec* /*property*/, gpointer self) {
    without_unwinding("notify::is-web-process-responsive", [&] {
        auto* view = static_cast<WebView*>(self);
        (void)view->handle(page_event::Responsiveness{
            webkit_web_view_get_is_web_process_responsive(view->m_web_view.get()) != FALSE});
    });
}

void WebView::on_close(WebKitWebView* /*web_view*/, gpointer self) {
    without_unwinding("close", [&] {
        (void)static_cast<WebView*>(self)->handle(page_event::PageAgreedToClose{});
    });
}

gboolean WebView::on_permission(WebKitWebView* /*web_view*/, WebKitPermissionRequest* request,
                                gpointer self) {
    return without_unwinding("permission-request", FALSE, [&]() -> gboolean {
        if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
            // WebKit's default: refused.
            return FALSE;
        }
        const auto actions = static_cast<WebView*>(self)->handle(
            page_event::PermissionRequested{Permission::Notification});
        if (has<page_action::Allow>(actions)) {
            webkit_permission_request_allow(request);
        } else {
            webkit_permission_request_deny(request);
        }
        return TRUE;
    });
}

gboolean WebView::on_enter_fullscreen(WebKitWebView* /*web_view*/, gpointer self) {
    return without_unwinding("enter-fullscreen", TRUE, [&]() -> gboolean {
        const auto actions = static_cast<WebView*>(self)->handle(
            page_event::PermissionRequested{Permission::Fullscreen});
        return has<page_action::Allow>(actions) ? FALSE : TRUE;
    });
}

gboolean WebView::on_show_notification(WebKitWebView* web_view, WebKitNotification* notification,
                                       gpointer /*self*/) {
    // WebKit shows it as a desktop notification; a click on it brings the window forward.
    return without_unwinding("show-notification", FALSE, [&]() -> gboolean {
        g_signal_connect_object(notification, "clicked",
                                reinterpret_cast<GCallback>(&present_window_of), web_view,
                                GConnectFlags{});
        return FALSE;
    });
}

gboolean WebView::on_context_menu(WebKitWebView* /*web_view*/, WebKitContextMenu* menu,
                                  GdkEvent* /*event*/, WebKitHitTestResult* /*hit*/,
                                  gpointer /*self*/) {
    // The engine's menu, less what cannot work in the program's one window; shown as WebKit
    // shows it.
    return without_unwinding("context-menu", FALSE, [&]() -> gboolean {
        trim_context_menu(menu);
        return FALSE;
    });
}

void WebView::on_drag_data_received(GtkWidget* /*widget*/, GdkDragContext* /*context*/, gint /*x*/,
                                    gint /*y*/, GtkSelectionData* data, guint /*info*/,
                                    guint /*time*/, gpointer /*self*/) {
    without_unwinding("drag-data-received", [&] { keep_dropped_files_only(data); });
}

gboolean WebView::on_key_press(GtkWidget* /*widget*/, GdkEventKey* event, gpointer self) {
    return without_unwinding("key-press-event", FALSE, [&]() -> gboolean {
        const auto key = key_event(event);
        if (!key || is_taken_before_the_page(*key)) {
            return FALSE;
        }
        return static_cast<WebView*>(self)->handle(*key).empty() ? FALSE : TRUE;
    });
}

gboolean WebView::on_key_press_first(GtkWidget* /*widget*/, GdkEventKey* event, gpointer self) {
    return without_unwinding("key-press-event", FALSE, [&]() -> gboolean {
        const auto key = key_event(event);
        if (!key || !is_taken_before_the_page(*key)) {
            return FALSE;
        }
        return static_cast<WebView*>(self)->handle(*key).empty() ? FALSE : TRUE;
    });
}

gboolean WebView::on_button_press(GtkWidget* /*widget*/, GdkEventButton* event, gpointer self) {
    return without_unwinding("button-press-event", FALSE, [&]() -> gboolean {
        auto* view = static_cast<WebView*>(self);
        if (event->type != GDK_BUTTON_PRESS) {
            return FALSE;
        }
        // The mouse's back and forward buttons.
        if (event->button == 8) {
            return view->handle(page_event::BackButton{}).empty() ? FALSE : TRUE;
        }
        if (event->button == 9) {
            return view->handle(page_event::ForwardButton{}).empty() ? FALSE : TRUE;
        }
        return FALSE;
    });
}

gboolean WebView::on_scroll(GtkWidget* /*widget*/, GdkEventScroll* event, gpointer self) {
    return without_unwinding("scroll-event", FALSE, [&]() -> gboolean {
        if ((event->state & GDK_CONTROL_MASK) == 0) {
            return FALSE;
        }
        bool towards_user = false;
        if (event->direction == GDK_SCROLL_DOWN) {
            towards_user = true;
        } else if (event->direction == GDK_SCROLL_SMOOTH) {
            if (event->delta_y == 0) {
                return FALSE;
            }
            towards_user = event->delta_y > 0;
        } else if (event->direction != GDK_SCROLL_UP) {
            return FALSE;
        }
        return static_cast<WebView*>(self)->handle(page_event::ZoomWheel{towards_user}).empty()
                   ? FALSE
                   : TRUE;
    });
}

gboolean WebView::on_crossing(GtkWidget* /*widget*/, GdkEventCrossing* /*event*/, gpointer self) {
    // Kept from WebKit while a load is pending (see m_load_pending); the motion that follows
    // tells the page where the pointer is.
    return static_cast<WebView*>(self)->m_load_pending ? TRUE : FALSE;
}

std::optional<std::uint64_t> WebView::download_id(WebKitDownload* download) const {
    for (const auto& [id, each] : m_downloads) {
        if (each.download.get() == download) {
            return id;
        }
    }
    return std::nullopt;
}

void WebView::on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download,
                                  gpointer self) {
    without_unwinding("download-started", [&] {
        auto* view = static_cast<WebView*>(self);
        // The context is every window's: this web view takes only its own downloads.
        if (webkit_download_get_web_view(download) != view->m_web_view.get()) {
            return;
        }
        const auto id = view->m_next_download++;
        view->m_downloads.emplace(id, Download{retain(download), std::nullopt});
        connect_signal(download, "decide-destination", &on_decide_destination, self);
        connect_signal(download, "failed", &on_download_failed, self);
        connect_signal(download, "finished", &on_download_finished, self);
    });
}

gboolean WebView::on_decide_destination(WebKitDownload* download, const char* suggested_name,
                                        gpointer self) {
    return without_unwinding("decide-destination", TRUE, [&]() -> gboolean {
        auto* view = static_cast<WebView*>(self);
        const auto id = view->download_id(download);
        if (!id) {
            webkit_download_cancel(download);
            return TRUE;
        }
        const auto actions = view->handle(
            page_event::DownloadStarted{*id, suggested_name != nullptr ? suggested_name : ""});
        if (const auto* save = find<page_action::SaveDownloadTo>(actions)) {
            // The temporary name is one no file has; WebKit must not replace one that appears.
            webkit_download_set_allow_overwrite(download, FALSE);
            webkit_download_set_destination(download, save->temporary.c_str());
        } else {
            webkit_download_cancel(download);
        }
        return TRUE;
    });
}

void WebView::on_download_failed(WebKitDownload* download, GError* error, gpointer self) {
    without_unwinding("failed", [&] {
        auto* view = static_cast<WebView*>(self);
        if (const auto id = view->download_id(download)) {
            view->m_downloads.at(*id).outcome =
                g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                                WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)
                    ? DownloadOutcome::Cancelled
                    : DownloadOutcome::Failed;
        }
    });
}

void WebView::on_download_finished(WebKitDownload* download, gpointer self) {
    // WebKit ends every download here, a failed one after its failure.
    without_unwinding("finished", [&] {
        auto* view = static_cast<WebView*>(self);
        const auto id = view->download_id(download);
        if (!id) {
            return;
        }
        // A connection that closed before the length the server announced ends the download
        // here too, with no failure of its own: the file is not complete.
        WebKitURIResponse* response = webkit_download_get_response(download);
        const guint64 announced =
            response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
        auto& outcome = view->m_downloads.at(*id).outcome;
        if (!outcome && announced != 0 &&
            webkit_download_get_received_data_length(download) != announced) {
            outcome = DownloadOutcome::Failed;
        }
        view->end_download(*id);
    });
}

void WebView::end_download(std::uint64_t id) {
    const auto found = m_downloads.find(id);
    const auto outcome = found->second.outcome.value_or(DownloadOutcome::Finished);
    g_signal_handlers_disconnect_by_data(found->second.download.get(), this);
    m_downloads.erase(found);
    (void)handle(page_event::DownloadEnded{id, outcome});
}

gboolean WebView::on_script_message(WebKitUserContentManager* /*manager*/, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self) {
    // A reply the failed handler did not settle rejects the page's promise when it goes
    // (page_bridge::make_reply), so the message counts as handled either way.
    return without_unwinding("script-message-with-reply-received", TRUE, [&]() -> gboolean {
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
