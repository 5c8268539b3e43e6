#pragma once

// https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks: the encoding callbacks, which run
// fixed pattern text and matched inputs through the WHATWG URL parser (lib/url).

#include "lib/url_pattern/url_pattern.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace url_pattern::detail {

std::expected<std::string, Error> canonicalize_protocol(std::string_view value);
std::expected<std::string, Error> canonicalize_username(std::string_view value);
std::expected<std::string, Error> canonicalize_password(std::string_view value);
std::expected<std::string, Error> canonicalize_hostname(std::string_view value);
std::expected<std::string, Error> canonicalize_ipv6_hostname(std::string_view value);
std::expected<std::string, Error> canonicalize_port(std::string_view port_value,
                                                    std::optional<std::string_view> protocol_value);
std::expected<std::string, Error> canonicalize_pathname(std::string_view value);
std::expected<std::string, Error> canonicalize_opaque_pathname(std::string_view value);
std::expected<std::string, Error> canonicalize_search(std::string_view value);
std::expected<std::string, Error> canonicalize_hash(std::string_view value);

} // namespace url_pattern::detail
