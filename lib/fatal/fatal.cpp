#include "lib/fatal/fatal.h"

#include "lib/fatal/standard_error.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace fatal {

void stop(std::string_view message) {
    // The line is composed on the stack: the stop may be reporting that memory ran out. It goes
    // out whole, so that a message never interleaves with another process's output; a message
    // too long for the buffer goes out in two writes. A missing or closed stream is not an error
    // here: the status still tells.
    std::array<char, 4096> line;
    if (message.size() < line.size()) {
        std::ranges::copy(message, line.begin());
        line[message.size()] = '\n';
        write_standard_error({line.data(), message.size() + 1});
    } else {
        write_standard_error(message);
        write_standard_error("\n");
    }
    std::_Exit(exit_status);
}

} // namespace fatal
