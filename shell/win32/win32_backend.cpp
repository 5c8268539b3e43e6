#include "shell/win32/win32_backend.h"

#include "lib/win32/text.h"
#include "shell/core/platform_backend.h"
#include "shell/win32/known_folders.h"
#include "shell/win32/web_view.h"
#include "shell/win32/webview_loader.h"
#include "shell/win32/webview_runtime.h"
#include "shell/win32/window.h"

// windows.h first: the other Windows headers rely on what it defines.
// clang-format off
#include <windows.h>
#include <shobjidl.h>
// clang-format on

#include <optional>
#include <system_error>
#include <utility>

namespace shell::win32 {

namespace {

class Win32Backend final : public Backend {
public:
    explicit Win32Backend(std::string identifier) : m_identifier(std::move(identifier)) {}

    Result<std::unique_ptr<WindowBackend>> create_window(const WindowDescription& description,
                                                         WindowCallbacks callbacks) override {
        auto pages = web_view_pages(description);
        if (!pages) {
            return std::unexpected(pages.error());
        }
        if (!m_environment) {
            auto environment = make_environment();
            if (!environment) {
                return std::unexpected(environment.error());
            }
            m_environment = std::move(*environment);
        }
        auto on_page_request = std::move(callbacks.on_page_request);
        auto window = Win32Window::create(description, std::move(callbacks));
        if (!window) {
            return std::unexpected(window.error());
        }
        Win32Window* native = window->get();
        // A window the web view could not fill gets the system's frame back, so that the user
        // can still move and close it.
        auto on_failure = [native](const Error& /*error*/) { (void)native->set_decorations(true); };
        native->set_content(std::make_unique<WebView>(native->handle(), m_environment,
                                                      std::move(*pages), std::move(on_page_request),
                                                      std::move(on_failure)));
        return std::unique_ptr<WindowBackend>(std::move(*window));
    }

    int run(std::function<void()> on_ready) override {
        if (m_exit_code) {
            return *std::exchange(m_exit_code, std::nullopt);
        }
        m_running = true;
        on_ready();
        MSG message{};
        // Until the quit message exit() posts: it is taken from the queue, so none is left to
        // end a later loop.
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        m_running = false;
        return std::exchange(m_exit_code, std::nullopt).value_or(0);
    }

    void exit(int code) override {
        // The first code given wins, as the loop ends on the first request.
        if (m_exit_code) {
            return;
        }
        m_exit_code = code;
        // Wakes the loop, which then sees the code. Without a loop running nothing is posted:
        // the message would stay in the queue and end the next loop at once.
        if (m_running) {
            ::PostQuitMessage(0);
        }
    }

    Result<std::filesystem::path> user_folder(UserFolder kind) override {
        return known_folder(kind);
    }

    Result<void> register_asset_scheme(const std::string& scheme,
                                       AssetRequestHandler handler) override {
        // The scheme goes to the environment when the first window makes it.
        if (m_environment) {
            return fail("the shell's own scheme must be registered before the first web view");
        }
        m_asset_scheme = scheme;
        m_asset_handler = std::move(handler);
        return {};
    }

private:
    Result<std::shared_ptr<WebViewEnvironment>> make_environment() {
        if (!installed_webview_runtime_version()) {
            show_missing_webview_runtime_dialog();
            return fail("could not find the WebView2 Runtime");
        }
        const auto folder = executable_folder();
        if (!folder) {
            return std::unexpected(folder.error());
        }
        const auto create = load_webview_loader(*folder);
        if (!create) {
            return std::unexpected(create.error());
        }
        WebViewEnvironment::Options options;
        options.data_folder = profile_folder();
        options.asset_scheme = m_asset_scheme;
        options.asset_handler = m_asset_handler;
        return std::make_shared<WebViewEnvironment>(*create, std::move(options));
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
    std::optional<int> m_exit_code;
    bool m_running = false;
    std::string m_asset_scheme;
    AssetRequestHandler m_asset_handler;
};

Result<std::unique_ptr<Backend>> open_backend(const std::string& identifier) {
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
    return std::make_unique<Win32Backend>(identifier);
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
