#pragma once

// The WebView2 web view that fills a window (shell/win32/window.h): its environment with the
// profile folder and the shell's own scheme, the scripts every document of the top frame runs at
// its start, the page-command bridge, the shell's own origin served by the web resource request
// handler, and the program's own pages for waiting and for an unreachable address.

#include "shell/core/backend.h"
#include "shell/win32/com.h"
#include "shell/win32/webview_loader.h"
#include "shell/win32/window.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shell::win32 {

// The runtime's environment that every web view of the backend shares, made once, when the
// first web view asks for it.
class WebViewEnvironment {
public:
    struct Options {
        // The profile's folder; nothing: the runtime's default place.
        std::optional<std::filesystem::path> data_folder;
        // The shell's own scheme ("" for none) and what answers its requests.
        std::string asset_scheme;
        AssetRequestHandler asset_handler;
    };

    WebViewEnvironment(CreateEnvironmentFunction create, Options options);
    WebViewEnvironment(const WebViewEnvironment&) = delete;
    WebViewEnvironment& operator=(const WebViewEnvironment&) = delete;

    using Ready = std::function<void(Result<ICoreWebView2Environment*>)>;
    // Calls back on the main thread with the environment once it exists, or with the reason it
    // cannot be made; at once when that is known already.
    void when_ready(Ready ready);

    const Options& options() const { return m_options; }

private:
    void finish(HRESULT result, ICoreWebView2Environment* environment);

    CreateEnvironmentFunction m_create;
    Options m_options;
    bool m_started = false;
    ComRef<ICoreWebView2Environment> m_environment;
    std::optional<Error> m_failure;
    std::vector<Ready> m_waiting;
    // Expires with this object: the runtime's completion may come after it is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// What a web view needs from the window description, taken before the window exists.
struct WebViewPages {
    std::string address;
    // The scripts every top-level document runs at its start, the bridge's first.
    std::vector<std::string> scripts;
    std::string waiting_page;
    std::string unreachable_page;
};

// Reads the description into what the web view needs: fails when the page bridge's global is not
// a plain script identifier.
Result<WebViewPages> web_view_pages(const WindowDescription& description);

class WebView final : public WindowContent {
public:
    // Starts making the web view in the window; it loads the address once the runtime has made
    // it. on_page_request takes the bridge's requests; on_failure is told why, when the runtime
    // cannot make the web view.
    WebView(HWND window, std::shared_ptr<WebViewEnvironment> environment, WebViewPages pages,
            std::function<void(PageRequest, PageReply)> on_page_request,
            std::function<void(const Error&)> on_failure);
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;
    // Closes the web view (its browser processes end with it).
    ~WebView() override;

    void place(const RECT& bounds) override;
    // Gives the web view the keyboard focus (the window has it).
    void focus() override;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace shell::win32
