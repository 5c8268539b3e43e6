// libFuzzer target of the window-state file reader. Whatever it reads must be written and read
// back to the same store, and writing that store again must give the same bytes; whatever it
// rejects must come with a reason.

#include "src/window_state/state_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto const read = tarnwick::parse_window_state_file(input);
    if (!read) {
        if (read.error().message.empty())
            std::abort();
        return 0;
    }
    auto const written = tarnwick::serialise_window_states(*read);
    auto const read_back = tarnwick::parse_window_state_file(written);
    if (!read_back || *read_back != *read)
        std::abort();
    if (tarnwick::serialise_window_states(*read_back) != written)
        std::abort();
    return 0;
}
