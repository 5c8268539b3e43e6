/*
 * Translates the WebView2 runtime's event arguments, error codes and virtual keys into the page
 * policy's terms, keeping no state between calls. The web view's handlers call these functions and
 * pass the results to the policy. Details that need a later interface are queried for, and a
 * preset value stands in when the runtime does not offer it.
 */
#include "shell/win32/page_events.h"

#include "lib/win32/text.h"
#include "shell/win32/com.h"

namespace shell::win32 {

namespace {

// A failed call and text that cannot be converted both come out as an empty address, so callers
// cannot tell them apart.
std::string address_of(HRESULT got, const CoTaskText& uri) {
    if (FAILED(got)) {
        return {};
    }
    return win32_text::narrow(uri.view()).value_or("");
}

} // namespace

page_event::NavigationRequested navigation_event(ICoreWebView2NavigationStartingEventArgs* args,
                                                 Frame frame) {
    page_event::NavigationRequested event;
    CoTaskText uri;
    // The text is passed by reference, so address_of reads it after get_Uri has filled it,
    // whichever argument is evaluated first.
    event.url = address_of(args->get_Uri(uri.put()), uri);
    event.frame = frame;
    BOOL user = FALSE;
    args->get_IsUserInitiated(&user);
    event.user_initiated = user != FALSE;
    BOOL redirected = FALSE;
    args->get_IsRedirected(&redirected);
    // Stands when the runtime lacks the later interface: a reload or history step then falls
    // through to Link or Other below.
    COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
    const auto with_kind = ComRef<ICoreWebView2NavigationStartingEventArgs>::retain(args)
                               .query<ICoreWebView2NavigationStartingEventArgs3>(
                                   IID_ICoreWebView2NavigationStartingEventArgs3);
    if (with_kind) {
        with_kind->get_NavigationKind(&kind);
    }
    // Tested before the navigation kind, so a reload that the server redirects is reported as
    // Redirect, not Reload.
    if (redirected != FALSE) {
        event.kind = NavigationKind::Redirect;
    } else if (kind == COREWEBVIEW2_NAVIGATION_KIND_RELOAD) {
        event.kind = NavigationKind::Reload;
    } else if (kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD) {
        event.kind = NavigationKind::BackForward;
    } else {
        event.kind = event.user_initiated ? NavigationKind::Link : NavigationKind::Other;
    }
    return event;
}

page_event::NavigationRequested new_window_event(ICoreWebView2NewWindowRequestedEventArgs* args) {
    page_event::NavigationRequested event;
    CoTaskText uri;
    event.url = address_of(args->get_Uri(uri.put()), uri);
    // Reported as a main-frame navigation even if a frame asked, since the policy may load the
    // address in this window instead of opening another.
    event.frame = Frame::Main;
    event.new_window = true;
    BOOL user = FALSE;
    args->get_IsUserInitiated(&user);
    event.user_initiated = user != FALSE;
    event.kind = event.user_initiated ? NavigationKind::Link : NavigationKind::Other;
    return event;
}

// Statuses not listed count as failures, including the unknown status on_navigation_completed
// starts from.
LoadFailure load_failure(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED:
    // A navigation that became a download ends so.
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
        return LoadFailure::Cancelled;
    default:
        return LoadFailure::Failed;
    }
}

std::optional<ProcessEnd> process_end(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
    args->get_ProcessFailedKind(&kind);
    // The preset unknown kind also ends here, so a page is reported gone on a definite renderer
    // exit. on_process_failed handles the browser's exit and an unresponsive renderer before it
    // calls this.
    if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
        return std::nullopt;
    }
    COREWEBVIEW2_PROCESS_FAILED_REASON reason = COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED;
    const auto with_reason =
        ComRef<ICoreWebView2ProcessFailedEventArgs>::retain(args)
            .query<ICoreWebView2ProcessFailedEventArgs2>(IID_ICoreWebView2ProcessFailedEventArgs2);
    if (with_reason) {
        with_reason->get_Reason(&reason);
    }
    switch (reason) {
    case COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY:
        return ProcessEnd::OutOfMemory;
    case COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED:
        return ProcessEnd::Killed;
    // Takes the preset UNEXPECTED as well, so a runtime that gives no reason reports a crash.
    default:
        return ProcessEnd::Crashed;
    }
}

// Modifiers are passed on without being judged: R without Control yields an event too, and an
// empty answer from the policy makes on_key leave the key unhandled.
std::optional<page_event::KeyPressed> key_event(UINT virtual_key, KeyModifiers modifiers) {
    Key key = Key::Other;
    switch (virtual_key) {
    case VK_F5:
        key = Key::F5;
        break;
    // Virtual-key codes of letters and digits equal their uppercase ASCII characters, whatever
    // Shift or Caps Lock says.
    case 'R':
        key = Key::R;
        break;
    case VK_ADD:
        key = Key::Plus;
        break;
    // The key of "=" and, with Shift, "+" on most layouts.
    case VK_OEM_PLUS:
        key = modifiers.shift ? Key::Plus : Key::Equals;
        break;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
        key = Key::Minus;
        break;
    case '0':
    // Sent while Num Lock is on; with it off the same key arrives as VK_INSERT and gives no event.
    case VK_NUMPAD0:
        key = Key::Zero;
        break;
    case VK_LEFT:
        key = Key::Left;
        break;
    case VK_RIGHT:
        key = Key::Right;
        break;
    default:
        return std::nullopt;
    }
    return page_event::KeyPressed{key, modifiers};
}

} // namespace shell::win32
