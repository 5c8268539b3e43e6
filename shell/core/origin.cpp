#include "shell/core/origin.h"

#include "lib/url/url.h"

namespace shell {

bool same_origin(std::string_view a, std::string_view b) {
    // The URL standard gives an address of a scheme it does not know an opaque origin; the web
    // views give it the tuple of its scheme, host and port, so the tuple is compared here.
    const auto first = url::parse(a);
    const auto second = url::parse(b);
    if (!first || !second || !first->host || !second->host) {
        return false;
    }
    return first->scheme == second->scheme && first->host == second->host &&
           first->port == second->port;
}

} // namespace shell
