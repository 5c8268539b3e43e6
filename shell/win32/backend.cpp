#include "shell/win32/backend.h"

#include "lib/win32/text.h"
#include "shell/core/backend_rules.h"
#include "shell/core/platform_backend.h"
#include "shell/win32/dpi.h"
#include "shell/win32/hung_page_dialog.h"
#include "shell/win32/known_folders.h"
#include "shell/win32/runtime_check.h"
#include "shell/win32/web_view.h"
#include "shell/win32/webview_loader.h"
#include "shell/win32/window.h"

// windows.h first: the other Windows headers rely on what it defines.
// clang-format off
#include <windows.h>
#include <shobjidl.h>
// clang-format on

#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

namespace shell::win32 {

namespace {

void report(const std::string& window_label, const std::string& message) {
    std::fprintf(stderr, "window \"%s\": %s\n", window_label.c_str(), message.c_str());
    std::fflush(stderr);
}

class Backend final : public shell::Backend {
public:
    explicit Backend(std::string identifier) : m_identifier(std::move(identifier)) {}

    Result<std::unique_ptr<WindowBackend>> create_window(const WindowDescription& description,
                                                         WindowCallbacks callbacks) override {
        WebViewPages pages = SHELL_TRY(web_view_pages(description));
        if (!m_environment) {
            m_environment = SHELL_TRY(make_environment());
        }
        auto on_page_request = std::move(callbacks.on_page_request);
        auto window = SHELL_TRY(Window::create(description, std::move(callbacks)));
        Window* native = window.get();
        // A window the web view could not fill gets the system's frame back, so that the user
        // can still move and close it. Why is written to the standard error stream, as is a
        // request the web view could not answer: nothing else would say it.
        WebViewHost host;
        host.page_lost = [native, label = description.label](const Error& error) {
            const auto framed = native->set_decorations(true);
            report(label,
                   error.message + "; " +
                       (framed ? std::string("the window has the system's frame back")
                               : "its frame could not be restored: " + framed.error().message));
        };
        host.request_failed = [label = description.label](const Error& error) {
            report(label, error.message);
        };
        // The page's full screen is the window's, for the pages the policy lets have it.
        host.page_fullscreen = [native](bool fullscreen) {
            return native->set_page_fullscreen(fullscreen);
        };
        auto web_view = std::make_unique<WebView>(native->handle(), m_environment, std::move(pages),
                                                  std::move(on_page_request), std::move(host));
        native->on_session_end([this] { end_session(); });
        WebView* made = web_view.get();
        native->set_content(std::move(web_view));
        // The window exists for its web view: when that cannot be made, the window goes too
        // (with this function's window), and the caller is told why.
        SHELL_TRY(made->wait_until_ready());
        return std::unique_ptr<WindowBackend>(std::move(window));
    }

    int run(std::function<void()> on_ready) override {
        if (const std::optional<int> code = m_exit.start()) {
            return *code;
        }
        on_ready();
        MSG message{};
        // Until the quit message exit() posts: it is taken from the queue, so none is left to
        // end a later loop.
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (take_dialog_message(message)) {
                continue;
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        return m_exit.finish();
    }

    void exit(int code) override {
        // Wakes the loop, which then sees the code. Without a loop running nothing is posted:
        // the message would stay in the queue and end the next loop at once.
        if (m_exit.request(code)) {
            ::PostQuitMessage(0);
        }
    }

    Result<std::filesystem::path> user_folder(UserFolder kind) override {
        return known_folder(kind);
    }

    Result<void> register_asset_scheme(const std::string& scheme,
                                       AssetRequestHandler handler) override {
        // The scheme goes to the environment when the first window makes it.
        return m_scheme.register_scheme(scheme, std::move(handler));
    }

private:
    Result<std::shared_ptr<WebViewEnvironment>> make_environment() {
        if (!installed_webview_runtime_version()) {
            show_missing_webview_runtime_dialog();
            return fail("could not find the WebView2 Runtime");
        }
        const auto folder = SHELL_TRY(executable_folder());
        const auto create = SHELL_TRY(load_webview_loader(folder));
        WebViewEnvironment::Options options;
        options.data_folder = profile_folder();
        options.asset_scheme = m_scheme.scheme();
        options.asset_handler = m_scheme.handler();
        auto environment = std::make_shared<WebViewEnvironment>(create, std::move(options));
        m_scheme.close();
        return environment;
    }

    // The local data folder joined with the identifier, made when missing; nothing when it
    // cannot be resolved or made, and the runtime keeps the profile in its default place.
    std::optional<std::filesystem::path> profile_folder() const {
        const auto base = known_folder(UserFolder::LocalData);
        if (!base || m_identifier.empty()) {
            return std::nullopt;
        }
        const auto folder =
            *base / std::filesystem::path(std::u8string(m_identifier.begin(), m_identifier.end()));
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error || !std::filesystem::is_directory(folder, error)) {
            return std::nullopt;
        }
        return folder;
    }

    std::string m_identifier;
    std::shared_ptr<WebViewEnvironment> m_environment;
    LoopExit m_exit;
    AssetSchemeRegistration m_scheme;
};

Result<std::unique_ptr<shell::Backend>> open_backend(const std::string& identifier) {
    use_per_monitor_dpi_awareness();
    // The taskbar groups the process's windows, and pins them, under this ID: the application's
    // identifier, which its Start-menu shortcut carries too. Set before any window exists.
    if (!identifier.empty()) {
        ::SetCurrentProcessExplicitAppUserModelID(win32_text::widen(identifier).c_str());
    }
    // The web view lives in a single-threaded apartment on the thread that makes it.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
        return fail("cannot start COM on the main thread");
    }
    return std::make_unique<Backend>(identifier);
}

} // namespace

BackendFactory backend_factory() {
    return &open_backend;
}

} // namespace shell::win32

namespace shell {

BackendFactory platform_backend_factory() {
    return win32::backend_factory();
}

} // namespace shell
