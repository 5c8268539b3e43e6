#include "shell/core/platform_backend.h"
#include "src/entry.h"

int main() {
    using namespace tarnwick;
    run_entry_sequence({
        .bootstrap =
            [] {
                const ServerPort port = read_server_port();
                ensure_server(port);
                return port;
            },
        .backend = shell::platform_backend_factory(),
    });
}
