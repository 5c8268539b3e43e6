#pragma once

// What WebKit tells the web view, as the page policy's events (shell/core/page_policy.h).

#include "shell/core/page_policy.h"

#include <gtk/gtk.h>
#include <optional>
#include <webkit2/webkit2.h>

namespace shell::gtk {

// A navigation or new-window decision, or a page's request for a window of its own
// (window.open). WebKit does not say which frame a navigation is for.
page_event::NavigationRequested navigation_event(WebKitNavigationPolicyDecision* decision,
                                                 WebKitPolicyDecisionType type);
page_event::NavigationRequested navigation_event(WebKitNavigationAction* action, bool new_window);

// A response decision.
page_event::ResponseReceived response_event(WebKitResponsePolicyDecision* decision);

// Why a load of the top-level frame failed.
LoadFailure load_failure(const GError* error);

ProcessEnd process_end(WebKitWebProcessTerminationReason reason);

// A key press the page left, as the policy's key; none for keys the policy has no use for.
std::optional<page_event::KeyPressed> key_event(const GdkEventKey* event);

} // namespace shell::gtk
