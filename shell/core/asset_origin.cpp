#include "shell/core/asset_origin.h"

#include "lib/unicode/utf8.h"
#include "lib/url/url.h"

#include <algorithm>

namespace shell {

namespace {

constexpr std::string_view not_found_text = "Not found";

bool is_lower_alpha(char c) {
    return c >= 'a' && c <= 'z';
}

// The path of an address of the own origin, as its URL serializes it; nothing for any other.
std::optional<std::string> own_origin_path(std::string_view address, std::string_view scheme) {
    const auto parsed = url::parse(address);
    if (!parsed || parsed->scheme != scheme || !parsed->host.has_value() ||
        parsed->hostname() != asset_host || parsed->port.has_value() ||
        parsed->includes_credentials()) {
        return std::nullopt;
    }
    return parsed->serialize_path();
}

} // namespace

bool is_valid_asset_scheme(std::string_view scheme) {
    // Schemes a web view already gives a meaning to: serving assets on one of them would either
    // fail or take it over for every page.
    constexpr std::string_view taken[] = {
        "about",      "blob",   "data",     "file",        "filesystem", "ftp", "http",   "https",
        "javascript", "mailto", "resource", "view-source", "ws",         "wss", "webkit",
    };
    if (scheme.empty() || !is_lower_alpha(scheme.front())) {
        return false;
    }
    const bool scheme_code_points = std::ranges::all_of(scheme, [](char c) {
        return is_lower_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
    return scheme_code_points && std::ranges::find(taken, scheme) == std::end(taken);
}

bool is_asset_origin_url(std::string_view address, std::string_view scheme) {
    return own_origin_path(address, scheme).has_value();
}

std::string decode_request_path(std::string_view path) {
    // Percent-decoding can make any byte; the keys are UTF-8, so the bytes are read as UTF-8
    // the way a browser reads them, and an ill-formed sequence can only match no key.
    return unicode::encode_utf8(unicode::decode_utf8(url::percent_decode(path)));
}

std::array<std::string, 4> candidate_keys(std::string_view path) {
    // 1. Remove one trailing "/".
    if (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    // 2. Percent-decode the path.
    std::string decoded = decode_request_path(path);
    // 3. An empty path is the start page; otherwise drop one leading "/".
    if (decoded.empty()) {
        decoded = "index.html";
    } else if (decoded.front() == '/') {
        decoded.erase(0, 1);
    }
    // 4. The path, the path with ".html", the path with "/index.html", then the start page.
    return {"/" + decoded, "/" + decoded + ".html", "/" + decoded + "/index.html", "/index.html"};
}

std::optional<ServedAsset> find_asset(const AssetProvider& provider, std::string_view path) {
    for (auto& key : candidate_keys(path)) {
        if (auto content = provider.get(key)) {
            return ServedAsset{std::move(key), std::move(*content)};
        }
    }
    return std::nullopt;
}

std::string_view media_type(std::string_view key) {
    constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html"}, {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},   {".json", "application/json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"},  {".ico", "image/x-icon"},      {".wasm", "application/wasm"},
        {".txt", "text/plain"}, {".woff2", "font/woff2"},
    };
    for (const auto& [extension, type] : types) {
        if (key.ends_with(extension)) {
            return type;
        }
    }
    return "application/octet-stream";
}

AssetResponse respond_to_asset_request(const AssetProvider& provider, std::string_view scheme,
                                       std::string_view address) {
    const auto not_found = [] {
        return AssetResponse{.status = 404,
                             .content_type = "text/plain",
                             .body = {not_found_text.begin(), not_found_text.end()}};
    };
    const auto path = own_origin_path(address, scheme);
    if (!path) {
        return not_found();
    }
    auto served = find_asset(provider, *path);
    if (!served) {
        return not_found();
    }
    return AssetResponse{.status = 200,
                         .content_type = std::string(media_type(served->key)),
                         .body = std::move(served->content)};
}

} // namespace shell
