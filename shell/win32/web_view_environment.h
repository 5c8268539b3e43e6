#pragma once

// The web view runtime's environment: the profile folder and the shell's own scheme, given to the
// runtime as COM objects of the shell's own when the environment is made.

#include "shell/core/backend.h"
#include "shell/win32/com.h"
#include "shell/win32/webview_loader.h"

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

} // namespace shell::win32
