#include "lib/fatal/fatal.h"
#include "src/server_bootstrap.h"

int main() {
    using namespace tarnwick;
    // The bootstrap comes first: no thread, window or display connection exists while it waits.
    const ServerPort port = read_server_port();
    ensure_server(port);

    fatal::stop(
        "error while building the desktop shell: the desktop shell is not built yet");
}
