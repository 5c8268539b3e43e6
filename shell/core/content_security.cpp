#include "shell/core/content_security.h"

namespace shell {

namespace {

bool is_ascii_whitespace(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

std::string_view strip(std::string_view text) {
    while (!text.empty() && is_ascii_whitespace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_ascii_whitespace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The text up to the first separator, and the rest after it (empty when there is none).
std::string_view take_until(std::string_view& text, char separator) {
    const auto end = text.find(separator);
    const auto part = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return part;
}

std::string_view take_token(std::string_view& text) {
    std::size_t end = 0;
    while (end < text.size() && !is_ascii_whitespace(text[end])) {
        ++end;
    }
    const auto token = text.substr(0, end);
    text = strip(text.substr(end));
    return token;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// https://w3c.github.io/webappsec-csp/#parse-serialized-policy
bool policy_sandboxes_origin(std::string_view policy) {
    bool seen_sandbox = false;
    // 2. For each token returned by strictly splitting serialized on ";":
    while (!policy.empty()) {
        // 2.1. Strip leading and trailing ASCII whitespace from token.
        auto directive = strip(take_until(policy, ';'));
        // 2.2. If token is an empty string, or if token is not an ASCII string, continue.
        // (Directives that are not ASCII are read too, where the standard skips them: a
        // sandbox the engine may still apply is never missed.)
        if (directive.empty()) {
            continue;
        }
        // 2.3. Let directive name be the result of collecting a sequence of code points from
        // token which are not ASCII whitespace, lowercased.
        const auto name = take_token(directive);
        // 2.4. If policy's directive set contains a directive whose name is directive name,
        // continue: the first one counts.
        if (!equals_ignoring_ascii_case(name, "sandbox") || seen_sandbox) {
            continue;
        }
        seen_sandbox = true;
        // https://html.spec.whatwg.org/#parse-a-sandboxing-directive: the tokens are read
        // ASCII case-insensitively; without allow-same-origin the sandboxed origin flag is set.
        bool same_origin = false;
        while (!directive.empty()) {
            if (equals_ignoring_ascii_case(take_token(directive), "allow-same-origin")) {
                same_origin = true;
            }
        }
        if (!same_origin) {
            return true;
        }
    }
    return false;
}

} // namespace

bool sandboxes_origin(std::string_view header) {
    // https://w3c.github.io/webappsec-csp/#parse-response-csp: each policy separated by a
    // comma is enforced on its own, and any one of them can sandbox the document.
    while (!header.empty()) {
        if (policy_sandboxes_origin(take_until(header, ','))) {
            return true;
        }
    }
    return false;
}

} // namespace shell
