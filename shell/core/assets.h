#pragma once

// The front end a program packages into itself, as the shell reads it: through an asset
// provider that the program puts into its configuration. The shell serves the provider's
// assets on an origin of its own (see asset_origin.h).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace shell {

class App;

// One asset as the provider stores it: its key (the path relative to the front-end folder,
// with "/" separators and one leading "/", such as "/index.html") and its stored bytes, which
// may be compressed.
struct Asset {
    std::string_view key;
    std::span<const std::uint8_t> content;
};

enum class HashKind { Script, Style };

// One entry of a content-security hash list: a source expression such as
// "'sha256-<Base64 of the SHA-256 digest>'".
struct ScriptSourceHash {
    HashKind kind = HashKind::Script;
    std::string_view source_expression;
};

// The hashes that apply to one page: those of every page first, then the page's own.
struct PageHashes {
    std::span<const ScriptSourceHash> global;
    std::span<const ScriptSourceHash> page;
};

// The assets of a program's front end. Keys are compared byte for byte, without case folding.
// Every operation may run on any thread, also on several at once.
class AssetProvider {
public:
    virtual ~AssetProvider() = default;

    // Called once, when the app is built, before any window exists.
    virtual void setup(App& app) { (void)app; }
    // The content of the asset under the key, in a buffer of its own for every call; nothing
    // when no asset has that key or its stored bytes cannot be read back.
    virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const = 0;
    // Every asset with its stored bytes, in the provider's order.
    virtual std::span<const Asset> list() const = 0;
    // The content-security hashes for the page under the key.
    virtual PageHashes hashes_for_page(std::string_view key) const = 0;
};

} // namespace shell
