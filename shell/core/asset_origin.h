#pragma once

// The shell's own origin: "<scheme>://localhost/", on which the shell serves the assets of the
// program's asset provider. Its pages are the program's local pages.

#include "shell/core/assets.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The one host of the own origin.
inline constexpr std::string_view asset_host = "localhost";

// Whether the text can name the own origin's scheme: an ASCII lower-case letter, then lower-case
// letters, digits, "+", "-" or ".", and none of the schemes browsers give a meaning of their own
// (the special schemes of the URL Standard, "about", "blob", "data", "javascript" and the like).
bool is_valid_asset_scheme(std::string_view scheme);

// Whether the address is one of the own origin: the scheme, the host "localhost", no port and
// no user name or password. Anything that does not parse as a URL is not.
bool is_asset_origin_url(std::string_view address, std::string_view scheme);

// The path of a request as the URL carries it, percent-decoded: every "%" and two hex digits
// becomes that byte, and the bytes are read as UTF-8 with one U+FFFD for every ill-formed
// sequence.
std::string decode_request_path(std::string_view path);

// The keys tried for a request's path, in order: its trailing "/" removed (one), decoded, its
// leading "/" dropped (one; an empty path becomes "index.html"), then the path itself, the path
// with ".html", the path with "/index.html", and "index.html", each with a leading "/".
std::array<std::string, 4> candidate_keys(std::string_view path);

// The asset served for a request's path: the first candidate key the provider has.
struct ServedAsset {
    std::string key;
    std::vector<std::uint8_t> content;
};
std::optional<ServedAsset> find_asset(const AssetProvider& provider, std::string_view path);

// The media type of an asset, by the extension of its key; "application/octet-stream" for
// one that is not known.
std::string_view media_type(std::string_view key);

// What the own origin answers to a request.
struct AssetResponse {
    std::uint16_t status = 200;
    std::string content_type;
    std::vector<std::uint8_t> body;
};

// The response to a request for the address: the asset found for its path, or 404 with a short
// plain text for an address outside the own origin or a path without an asset.
AssetResponse respond_to_asset_request(const AssetProvider& provider, std::string_view scheme,
                                       std::string_view address);

} // namespace shell
