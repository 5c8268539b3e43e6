// libFuzzer target of the shell's own origin: how the address of a request becomes the keys
// tried and the asset served. The input is the whole address a web view asks for, so the URL
// parser, the percent-decoding and the UTF-8 reading all see it. Beyond not crashing or
// hanging, it checks what every request must keep.

#include "lib/unicode/utf8.h"
#include "shell/core/asset_origin.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace {

class Provider final : public shell::AssetProvider {
public:
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
        if (key == "/index.html" || key == "/titlebar.js" || key == "/docs/index.html") {
            return std::vector<std::uint8_t>(key.begin(), key.end());
        }
        return std::nullopt;
    }
    std::span<const shell::Asset> list() const override { return {}; }
    shell::PageHashes hashes_for_page(std::string_view) const override { return {}; }
};

bool is_utf8(std::string_view text) {
    return unicode::encode_utf8(unicode::decode_utf8(text)) == text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const input(reinterpret_cast<char const*>(data), size);

    // The path alone: four keys, each a leading "/" and well-formed UTF-8, the start page last.
    auto const keys = shell::candidate_keys(input);
    for (auto const& key : keys) {
        if (!key.starts_with('/') || !is_utf8(key))
            std::abort();
    }
    if (keys[3] != "/index.html" || keys[1] != keys[0] + ".html" ||
        keys[2] != keys[0] + "/index.html")
        std::abort();
    if (!is_utf8(shell::decode_request_path(input)))
        std::abort();

    // The whole address: the start page is always there, so every address of the own origin
    // gets an asset, and any other address gets 404.
    Provider const provider;
    auto const response = shell::respond_to_asset_request(provider, "app", input);
    bool const own = shell::is_asset_origin_url(input, "app");
    if (own != (response.status == 200))
        std::abort();
    if (own && response.content_type != "text/html" && response.content_type != "text/javascript")
        std::abort();
    return 0;
}
