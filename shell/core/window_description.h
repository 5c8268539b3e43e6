#pragma once

#include "shell/core/geometry.h"
#include "shell/core/icon.h"
#include "shell/core/result.h"

#include <optional>
#include <string>
#include <vector>

namespace shell {

enum class ScriptFrames { MainFrameOnly, AllFrames };

struct InitializationScript {
    std::string source;
    ScriptFrames frames = ScriptFrames::MainFrameOnly;
};

// Everything a backend needs to create a window with its web view. The defaults are the
// shell's: resizable, visible and focused, decorated, placed by the system.
struct WindowDescription {
    std::string label;
    std::string url; // an absolute, serialized URL the web view loads as a remote page
    std::string title;
    std::optional<Icon> icon;
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    bool decorated = true;
    bool resizable = true;
    bool visible = true;
    bool focused = true;
    std::vector<InitializationScript> initialization_scripts;
    // Style sheets, as CSS text, applied to the top-level document of every page the window
    // shows, above the page's own and beyond its content security policy.
    std::vector<std::string> style_sheets;
    // The name of the page global whose invoke(command) sends a command to the shell; it must
    // be a plain script identifier. Empty: the window's pages get no command bridge.
    std::string page_bridge_global;
    // Pages of the program's own, as HTML text, that the window shows in place of a page of its
    // address's origin, so that a window without a native frame always shows a page on which
    // the title bar the program draws into its pages works. Each is committed by the shell
    // itself as a document of that origin; nothing the network sent is in it.
    //
    // Shown from the window's first page until the page at the address commits; the address's
    // load starts as soon as this page is committed, so it must be self-contained: a resource
    // of its own still loading then would be stopped. Empty: the address is loaded at once.
    std::string waiting_page;
    // Shown, at the address that failed, when the load of a top-level page of the address's
    // origin fails; reloading it loads that address again. Empty: the web view's own error page,
    // which is no document of that origin.
    std::string unreachable_page;
    // Shown, at the address of the page's origin it stood in for, when the page's process ended
    // abnormally a second time soon after the reload that followed the first; reloading it loads
    // that address again. Empty: the window is left as the ended process left it.
    std::string stopped_page;
};

} // namespace shell
