#pragma once

// What the WebView2 runtime tells the web view, as the page policy's events
// (shell/core/page_policy.h).

#include "shell/core/page_policy.h"
#include "shell/win32/webview_loader.h"

#include <optional>

namespace shell::win32 {

// A navigation of the top-level document (NavigationStarting) or of a frame inside it
// (FrameNavigationStarting). The runtime says whether the user started a navigation but not
// how: a new document the user asked for counts as a link followed, a form submitted too.
page_event::NavigationRequested navigation_event(ICoreWebView2NavigationStartingEventArgs* args,
                                                 Frame frame);

// A page's request for a window of its own: window.open, a target=_blank link, a link opened in
// a new window from the context menu.
page_event::NavigationRequested new_window_event(ICoreWebView2NewWindowRequestedEventArgs* args);

// Why a navigation of the top-level document did not succeed: one that was stopped, replaced,
// refused or became a download did not fail at all.
LoadFailure load_failure(COREWEBVIEW2_WEB_ERROR_STATUS status);

// How the page's own process ended; none for the runtime's other processes, whose end leaves the
// document as it is, and for the browser process, whose end takes the whole web view.
std::optional<ProcessEnd> process_end(ICoreWebView2ProcessFailedEventArgs* args);

// A key pressed in the web view, as the policy's key, with the modifiers held at the time; none
// for keys the policy has no use for.
std::optional<page_event::KeyPressed> key_event(UINT virtual_key, KeyModifiers modifiers);

} // namespace shell::win32
