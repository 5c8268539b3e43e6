#pragma once

#include "shell/core/backend.h"
#include "src/embedded_config.h"
#include "src/server_bootstrap.h"

#include <functional>

namespace tarnwick {

// What the entry sequence starts from; the program passes the real ones, tests their doubles.
struct EntryServices {
    // Settles the port and makes sure the server answers, or ends the process.
    std::function<ServerPort()> bootstrap;
    // Opens the platform's shell backend.
    shell::BackendFactory backend;
    Materialise materialise = materialise_embedded_config;
};

// The program: bootstrap, shell builder with the setup hook, configuration thread, build, and
// the event loop, which ends the process with the loop's exit code; a failing setup hook stops
// it with status 101 and "Failed to setup app: " before the shell's error. Never returns.
[[noreturn]] void run_entry_sequence(EntryServices services);

} // namespace tarnwick
