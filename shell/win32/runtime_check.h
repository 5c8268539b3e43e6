#pragma once

// Whether the system's web view runtime (WebView2) is installed, and the dialog that says so
// when it is not.

#include <optional>
#include <string>

namespace shell::win32 {

// The runtime's version as its installer records it: the value "pv" of the runtime's client key
// under EdgeUpdate, machine-wide (the 32-bit view on 64-bit Windows, then the native one) or for
// the current user. Nothing when no key names a version; "0.0.0.0", which an uninstall leaves
// behind, counts as none.
std::optional<std::wstring> installed_webview_runtime_version();

// The modal task dialog "Error" with the error icon and one OK button (cancelling closes it
// too): the runtime is missing, where to download it (the link opens the download page in the
// default browser), and that an installation for another user does not count. Returns when the
// user has closed it.
void show_missing_webview_runtime_dialog();

} // namespace shell::win32
