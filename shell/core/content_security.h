#pragma once

// What a response's Content-Security-Policy header means for the document it brings: whether the
// document's origin is opaque, however its address reads.

#include <string_view>

namespace shell {

// Whether the header's value (one or more serialized policies, separated by commas, as several
// headers of the name are joined) holds a policy with a sandbox directive that lacks the
// allow-same-origin flag: such a document has an opaque origin.
// https://w3c.github.io/webappsec-csp/#parse-serialized-policy-list
bool sandboxes_origin(std::string_view header);

} // namespace shell
