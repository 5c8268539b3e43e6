#include "lib/fatal/fatal.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fatal {

void stop(std::string_view message) {
    std::string line(message);
    line += '\n';
    // One write of the whole line, so that a message never interleaves with another process's
    // output. A missing or closed stream is not an error here: the status still tells.
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    std::_Exit(exit_status);
}

} // namespace fatal
