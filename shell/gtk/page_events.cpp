#include "shell/gtk/page_events.h"

#include "shell/gtk/handle.h"

#include <libsoup/soup.h>
#include <string_view>

namespace shell::gtk {

namespace {

NavigationKind kind_of(WebKitNavigationAction* action) {
    if (webkit_navigation_action_is_redirect(action) != FALSE) {
        return NavigationKind::Redirect;
    }
    switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return NavigationKind::Link;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return NavigationKind::FormSubmission;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return NavigationKind::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return NavigationKind::Reload;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
        break;
    }
    return NavigationKind::Other;
}

bool is_attachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (headers == nullptr) {
        return false;
    }
    char* disposition = nullptr;
    if (soup_message_headers_get_content_disposition(headers, &disposition, nullptr) == FALSE) {
        return false;
    }
    const StringHandle owned(disposition);
    return g_ascii_strcasecmp(owned.get(), "attachment") == 0;
}

} // namespace

page_event::NavigationRequested navigation_event(WebKitNavigationPolicyDecision* decision,
                                                 WebKitPolicyDecisionType type) {
    return navigation_event(webkit_navigation_policy_decision_get_navigation_action(decision),
                            type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
}

page_event::NavigationRequested navigation_event(WebKitNavigationAction* action, bool new_window) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const auto modifiers = webkit_navigation_action_get_modifiers(action);
    const auto button = webkit_navigation_action_get_mouse_button(action);
    page_event::NavigationRequested event;
    event.url = uri != nullptr ? uri : "";
    event.frame = Frame::Unknown;
    event.kind = kind_of(action);
    event.user_initiated = webkit_navigation_action_is_user_gesture(action) != FALSE;
    // A middle or Control click on a link asks for a window of its own, as "Open Link in New
    // Window" does.
    const bool new_window_click =
        event.kind == NavigationKind::Link && (button == 2 || (modifiers & GDK_CONTROL_MASK) != 0);
    event.new_window = new_window || new_window_click;
    return event;
}

page_event::ResponseReceived response_event(WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const char* uri = webkit_uri_response_get_uri(response);
    const char* type = webkit_uri_response_get_mime_type(response);
    page_event::ResponseReceived event;
    event.url = uri != nullptr ? uri : "";
    event.main_frame =
        webkit_response_policy_decision_is_main_frame_main_resource(decision) != FALSE;
    event.http_status = static_cast<std::uint16_t>(webkit_uri_response_get_status_code(response));
    event.attachment = is_attachment(response);
    // WebKit shows PDF in a viewer of its own that it draws over the page, the title bar too.
    event.engine_viewer = type != nullptr && std::string_view(type) == "application/pdf";
    event.can_show = webkit_response_policy_decision_is_mime_type_supported(decision) != FALSE;
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
        // Several headers of the name come joined by commas, as a policy list is written.
        if (const char* policy =
                soup_message_headers_get_list(headers, "Content-Security-Policy")) {
            event.content_security_policy = policy;
        }
    }
    return event;
}

LoadFailure load_failure(const GError* error) {
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
        return LoadFailure::Cancelled;
    }
    return LoadFailure::Failed;
}

ProcessEnd process_end(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        return ProcessEnd::Crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return ProcessEnd::OutOfMemory;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        return ProcessEnd::Normal;
    }
    return ProcessEnd::Crashed;
}

std::optional<page_event::KeyPressed> key_event(const GdkEventKey* event) {
    Key key = Key::Other;
    switch (gdk_keyval_to_lower(event->keyval)) {
    case GDK_KEY_F5:
        key = Key::F5;
        break;
    case GDK_KEY_r:
        key = Key::R;
        break;
    case GDK_KEY_plus:
    case GDK_KEY_KP_Add:
        key = Key::Plus;
        break;
    case GDK_KEY_equal:
        key = Key::Equals;
        break;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
        key = Key::Minus;
        break;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
        key = Key::Zero;
        break;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        key = Key::Left;
        break;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        key = Key::Right;
        break;
    default:
        return std::nullopt;
    }
    KeyModifiers modifiers;
    modifiers.control = (event->state & GDK_CONTROL_MASK) != 0;
    modifiers.alt = (event->state & GDK_MOD1_MASK) != 0;
    modifiers.shift = (event->state & GDK_SHIFT_MASK) != 0;
    return page_event::KeyPressed{key, modifiers};
}

} // namespace shell::gtk
