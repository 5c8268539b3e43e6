#pragma once

// A front end compiled into the program: every asset stored as a Brotli stream (RFC 7932),
// made when the program is built, with the content-security hashes of its scripts. The table
// is a constant of the program; the provider reads it without copying it.

#include "shell/core/assets.h"

#include <span>
#include <string_view>

namespace shell {

// The hashes of one page of the table, besides the global ones.
struct PageScriptHashes {
    std::string_view key;
    std::span<const ScriptSourceHash> hashes;
};

struct EmbeddedAssetTable {
    // Key and Brotli stream of every asset, in table order.
    std::span<const Asset> assets;
    // Hashes that apply to every page served from the table.
    std::span<const ScriptSourceHash> global_hashes;
    // Hashes of single pages, by the page's key.
    std::span<const PageScriptHashes> page_hashes;
};

// The table behind the shell's asset-provider interface. get() decompresses the whole stream
// into a new buffer at every call and caches nothing; finding the asset allocates nothing.
class EmbeddedAssetProvider final : public AssetProvider {
public:
    // The table must live as long as the provider (a constant of the program does).
    explicit EmbeddedAssetProvider(const EmbeddedAssetTable& table) : m_table(table) {}

    // Nothing for a key that is not in the table, and nothing for a stream that the decoder
    // rejects, that ends before the decoder reports its end, or that goes on after it.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override;
    std::span<const Asset> list() const override { return m_table.assets; }
    PageHashes hashes_for_page(std::string_view key) const override;

private:
    const EmbeddedAssetTable& m_table;
};

// The whole of one Brotli stream, decompressed; nothing when the stream is not one complete,
// valid stream with nothing after it.
std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> stream);

} // namespace shell
