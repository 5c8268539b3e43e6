#include "lib/url/url.h"

namespace url {

namespace {
ParseError not_ready() {
    return ParseError{"the URL parser is not implemented yet"};
}
} // namespace

std::string serialize_host(const Host&) {
    return {};
}
std::string serialize_ipv4(std::uint32_t) {
    return {};
}
std::string serialize_ipv6(const IPv6Address&) {
    return {};
}
std::string Origin::serialize() const {
    return "null";
}
bool is_same_origin(const Origin&, const Origin&) {
    return false;
}
bool URL::is_special() const {
    return false;
}
bool URL::has_opaque_path() const {
    return std::holds_alternative<std::string>(path);
}
bool URL::includes_credentials() const {
    return !username.empty() || !password.empty();
}
bool URL::cannot_have_username_password_port() const {
    return true;
}
std::string URL::serialize(ExcludeFragment) const {
    return {};
}
std::string URL::serialize_path() const {
    return {};
}
Origin URL::origin() const {
    return {};
}
std::string URL::protocol() const {
    return scheme + ":";
}
std::string URL::serialized_host() const {
    return {};
}
std::string URL::hostname() const {
    return {};
}
std::string URL::serialized_port() const {
    return {};
}
std::string URL::search() const {
    return {};
}
std::string URL::hash() const {
    return {};
}
bool is_special_scheme(std::string_view) {
    return false;
}
std::optional<std::uint16_t> default_port(std::string_view) {
    return {};
}
std::expected<URL, ParseError> parse(std::string_view, const URL*) {
    return std::unexpected(not_ready());
}
std::expected<void, ParseError> basic_parse(std::string_view, const URL*, URL&, State) {
    return std::unexpected(not_ready());
}
void set_username(URL&, std::string_view) {}
void set_password(URL&, std::string_view) {}
std::expected<Host, ParseError> parse_host(std::string_view, IsOpaque) {
    return std::unexpected(not_ready());
}
std::expected<std::string, ParseError> domain_to_ascii(std::string_view, BeStrict) {
    return std::unexpected(not_ready());
}
std::expected<std::uint32_t, ParseError> parse_ipv4(std::string_view) {
    return std::unexpected(not_ready());
}
std::expected<IPv6Address, ParseError> parse_ipv6(std::string_view) {
    return std::unexpected(not_ready());
}
bool in_percent_encode_set(char32_t, PercentEncodeSet) {
    return false;
}
std::string percent_encode_after_encoding(std::string_view, PercentEncodeSet, SpaceAsPlus) {
    return {};
}
std::string utf8_percent_encode(std::string_view, PercentEncodeSet) {
    return {};
}
std::string percent_decode(std::string_view) {
    return {};
}

} // namespace url
