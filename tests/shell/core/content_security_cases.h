#pragma once

// Content-Security-Policy header values, and whether each gives the document an opaque origin.
// The content security tests check each; its fuzz target starts from them.

#include <array>
#include <string_view>

namespace shell::testing {

struct SandboxCase {
    std::string_view header;
    bool opaque;
};

inline constexpr std::array<SandboxCase, 21> sandbox_cases = {{
    {"", false},
    {"default-src 'self'", false},
    {"sandbox", true},
    {"  sandbox  ", true},
    {"SANDBOX", true},
    {"sandbox allow-scripts", true},
    {"sandbox allow-scripts allow-forms", true},
    {"sandbox allow-same-origin", false},
    {"sandbox allow-scripts ALLOW-SAME-ORIGIN", false},
    {"sandbox\tallow-same-origin", false},
    {"sandbox allow-same-origin allow-scripts\n\x01", false},
    {"default-src 'self'; sandbox", true},
    {"default-src 'self';sandbox allow-scripts; script-src 'none'", true},
    // Only the first directive of a name counts.
    {"sandbox allow-same-origin; sandbox", false},
    {"sandbox; sandbox allow-same-origin", true},
    // Each policy of a list is enforced on its own.
    {"default-src 'self', sandbox", true},
    {"sandbox allow-same-origin, sandbox allow-scripts", true},
    {"sandbox allow-same-origin, default-src *", false},
    // Names and tokens are whole.
    {"sandboxed", false},
    {"x-sandbox; sandbox-ish", false},
    {"sandbox allow-same-origins", true},
}};

} // namespace shell::testing
