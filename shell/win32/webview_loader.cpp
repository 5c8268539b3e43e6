/*
 * Finds the folder the program runs from and takes the web view runtime's creation function out of
 * the loader library in a given folder; the backend passes the first result to the second.
 */
#include "shell/win32/webview_loader.h"

#include "lib/win32/text.h"

#include <string>

namespace shell::win32 {

Result<std::filesystem::path> executable_folder() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return fail("cannot find the program's own file: " +
                        win32_text::system_error_text(::GetLastError()));
        }
        // A path that does not fit is cut off and the returned length equals the buffer's size, so
        // only a smaller length means a whole path. One of 300 characters fills the first 260,
        // then fits after doubling to 520.
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

Result<CreateEnvironmentFunction> load_webview_loader(const std::filesystem::path& folder) {
    const std::filesystem::path library = folder / webview_loader_name;
    // The absolute path, and the library's own dependencies from its folder and the system's:
    // never from the current folder or PATH.
    const HMODULE module = ::LoadLibraryExW(
        library.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        return fail("cannot load the web view loader " +
                    win32_text::narrow(library.native()).value_or("WebView2Loader.dll") + ": " +
                    win32_text::system_error_text(::GetLastError()));
    }
    // The cast goes through void (*)(), which GCC's function-cast warning accepts. Nothing checks
    // the final signature against the library, so CreateEnvironmentFunction must match the export
    // exactly.
    const auto any = reinterpret_cast<void (*)()>(
        ::GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions"));
    if (any == nullptr) {
        return fail("the web view loader " +
                    win32_text::narrow(library.native()).value_or("WebView2Loader.dll") +
                    " has no CreateCoreWebView2EnvironmentWithOptions");
    }
    // The module handle is dropped without FreeLibrary, since unloading would leave this pointer
    // dangling.
    return reinterpret_cast<CreateEnvironmentFunction>(any);
}

} // namespace shell::win32
