#pragma once

#include <string_view>

namespace shell {

// Whether the two addresses are of one origin as a web view judges it: the same scheme, host
// and port, the default port of a scheme being that port. An address of a scheme of the
// program's own (scheme://localhost/...) has the origin of its host like any other; an address
// without a host (about:blank, data:, javascript:) or that cannot be parsed is of no origin,
// and so of none the same as another address's.
bool same_origin(std::string_view a, std::string_view b);

} // namespace shell
