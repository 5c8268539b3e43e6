// libFuzzer target of the Content-Security-Policy sandbox reading. The input is a header value
// as a server may send it, any bytes. Beyond not crashing or hanging, it checks what the
// reading must keep: policies are independent (a list sandboxes when one of its policies does),
// and a policy that gains a plain sandbox directive at its front is sandboxed.

#include "shell/core/content_security.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    bool const opaque = shell::sandboxes_origin(input);

    // The first comma splits the list into the first policy and the rest.
    auto const comma = input.find(',');
    if (comma != std::string_view::npos) {
        bool const either = shell::sandboxes_origin(input.substr(0, comma)) ||
                            shell::sandboxes_origin(input.substr(comma + 1));
        if (either != opaque)
            std::abort();
    }
    if (!shell::sandboxes_origin("sandbox;" + std::string(input)))
        std::abort();
    if (opaque && !shell::sandboxes_origin("default-src *, " + std::string(input)))
        std::abort();
    return 0;
}
