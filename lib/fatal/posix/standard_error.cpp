#include "lib/fatal/standard_error.h"

#include <cerrno>
#include <unistd.h>

namespace fatal {

void write_standard_error(std::string_view text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace fatal
