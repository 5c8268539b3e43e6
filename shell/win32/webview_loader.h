#pragma once

// The WebView2 runtime's entry point, from the loader library installed beside the program
// (WebView2Loader.dll, from the SDK's package). The SDK's static loader is built for MSVC and
// does not link with MinGW-w64, so the library is loaded at run time, from the program's own
// folder only.

#include "shell/core/result.h"

// windows.h first: the other Windows headers rely on what it defines.
// clang-format off
#include <windows.h>
#include <WebView2.h>
// clang-format on

#include <filesystem>

namespace shell::win32 {

using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The name of the loader library.
inline constexpr const wchar_t* webview_loader_name = L"WebView2Loader.dll";

// CreateCoreWebView2EnvironmentWithOptions of the loader in the folder. The library stays loaded
// for the rest of the process. Fails with the path and the system's error when the library
// cannot be loaded, or when it has no such function.
Result<CreateEnvironmentFunction> load_webview_loader(const std::filesystem::path& folder);

// The folder of the running executable, where the loader is installed.
Result<std::filesystem::path> executable_folder();

} // namespace shell::win32
