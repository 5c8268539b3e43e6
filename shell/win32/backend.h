#pragma once

// The shell's backend for Windows: Win32 windows (shell/win32/window.h) filled by WebView2 web
// views (shell/win32/web_view.h).

#include "shell/core/backend.h"

namespace shell::win32 {

// Makes the process per-monitor DPI aware and its main thread a single-threaded COM apartment
// (the web view's requirement). The web view runtime is looked for when the first window is
// made: without it the user is told so in the "Error" dialog, and the window is refused with
// "could not find the WebView2 Runtime". The profile lives in the per-user local data folder
// joined with the application's identifier.
BackendFactory backend_factory();

} // namespace shell::win32
