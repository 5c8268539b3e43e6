#pragma once

// What the shell keeps of one open window, shared by the app, which owns it, and the window
// handles, which only watch it. Not part of the shell's interface.

#include "shell/core/app.h"

#include <memory>
#include <string>
#include <vector>

namespace shell {

struct OpenWindow {
    std::string label;
    std::unique_ptr<WindowBackend> backend;
    std::vector<Window::Listener> listeners;
    App* app = nullptr;
    // Set by a window-created hook that wants the window to stay hidden.
    bool keep_hidden = false;
};

} // namespace shell
