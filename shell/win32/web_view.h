#pragma once

// The WebView2 web view that fills a window (shell/win32/window.h): its environment with the
// profile folder and the shell's own scheme, the scripts every document of the top frame runs at
// its start, the page-command bridge, the shell's own origin served by the web resource request
// handler. What it does with the pages it is sent to is the shell's page policy
// (shell/core/page_policy.h): the web view reports the runtime's events to it and carries out its
// answers, the program's own pages among them.

#include "shell/core/backend.h"
#include "shell/win32/com.h"
#include "shell/win32/page_bridge.h"
#include "shell/win32/web_view_environment.h"
#include "shell/win32/window.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shell::win32 {

// What a web view needs from the window description, taken before the window exists.
struct WebViewPages {
    std::string address;
    // The scripts every top-level document runs at its start, the bridge's first.
    std::vector<std::string> scripts;
    std::string waiting_page;
    std::string unreachable_page;
    std::string stopped_page;
};

// Reads the description into what the web view needs: fails when the page bridge's global is not
// a plain script identifier.
Result<WebViewPages> web_view_pages(const WindowDescription& description);

// What the web view tells the window it fills.
struct WebViewHost {
    // The web view cannot show the window's page, or the program's own page that stands in for
    // it: the window must keep a way to be moved and closed.
    std::function<void(const Error&)> page_lost;
    // A request of the page went unanswered; the page itself goes on.
    std::function<void(const Error&)> request_failed;
    // An element of a page the policy lets go full screen entered full screen (true), or the
    // page's full screen ended (false): the window follows (Window::set_page_fullscreen). Why
    // not, when it cannot.
    std::function<Result<void>(bool)> page_fullscreen;
};

class WebView final : public WindowContent {
public:
    // Starts making the web view in the window; it loads the address once the runtime has made
    // it. on_page_request takes the bridge's requests; the host hears of failures and of the
    // page's full screen.
    WebView(HWND window, std::shared_ptr<WebViewEnvironment> environment, WebViewPages pages,
            std::function<void(PageRequest, PageReply)> on_page_request, WebViewHost host);
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;
    // Closes the web view (its browser processes end with it).
    ~WebView() override;

    // Runs the message loop until the web view is made and its first page is loading, and fails
    // with the reason when the runtime cannot make it, refuses a page script, or does not answer
    // within a minute: a window without its web view would show nothing, and one without a frame
    // could neither be moved nor closed.
    Result<void> wait_until_ready();

    void place(const RECT& bounds) override;
    // Gives the web view the keyboard focus (the window has it).
    void focus() override;
    void moved() override;
    void set_visible(bool visible) override;
    // The runtime has no way to ask the page alone: a navigation it is asked for runs the
    // page's beforeunload handlers first (and their question to the user), and starts only when
    // the page lets it. The web view asks for one to a blank page at an address made for this
    // time, which no page can guess, and the start of that navigation, which it cancels, is the
    // page's agreement. A page that does not answer is not asked (false).
    bool ask_to_close() override;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace shell::win32
