// The program's start-up up to the end of the server bootstrap, built as a GUI-subsystem
// Windows program like the program itself: it reads the port, makes sure the server answers
// (probe, launcher, wait) or ends in the fatal stop, and then says which port answered.
// tests/windows/bootstrap_wine_test.py runs it under Wine against listeners on the Linux side.

#include "lib/fatal/standard_error.h"
#include "src/server_bootstrap.h"

#include <string>

int main() {
    using namespace tarnwick;
    const ServerPort port = read_server_port();
    ensure_server(port);
    fatal::write_standard_error("the server answered on port " + std::to_string(port) + "\n");
    return 0;
}
