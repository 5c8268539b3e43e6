#include "lib/fatal/fatal.h"

#include "lib/fatal/standard_error.h"

#include <cstdlib>
#include <string>

namespace fatal {

void stop(std::string_view message) {
    std::string line(message);
    line += '\n';
    // The whole line at once, so that a message never interleaves with another process's
    // output. A missing or closed stream is not an error here: the status still tells.
    write_standard_error(line);
    std::_Exit(exit_status);
}

} // namespace fatal
