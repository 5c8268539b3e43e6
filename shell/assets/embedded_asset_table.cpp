#include "shell/assets/embedded_asset_table.h"

#include <brotli/decode.h>
#include <memory>

namespace shell {

namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

} // namespace

std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> stream) {
    // Every call has its own decoder state, so calls on several threads never meet.
    const std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> output;
    std::size_t available_in = stream.size();
    const std::uint8_t* next_in = stream.data();
    while (true) {
        // The decoder keeps what it has produced; it is taken out after each step, so the
        // output grows in the decoder's own blocks and is never written through a guess.
        std::size_t available_out = 0;
        const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                          &available_out, nullptr, nullptr);
        std::size_t produced = 0;
        const std::uint8_t* bytes = BrotliDecoderTakeOutput(decoder.get(), &produced);
        output.insert(output.end(), bytes, bytes + produced);
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // Bytes after the end of the stream mean the stored bytes are not what was made.
            if (available_in != 0) {
                return std::nullopt;
            }
            return output;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            continue;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            // All the input was given: the stream ended before the decoder saw its end.
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetProvider::get(std::string_view key) const {
    for (const auto& asset : m_table.assets) {
        if (asset.key == key) {
            return decompress_brotli(asset.content);
        }
    }
    return std::nullopt;
}

PageHashes EmbeddedAssetProvider::hashes_for_page(std::string_view key) const {
    PageHashes hashes{.global = m_table.global_hashes, .page = {}};
    for (const auto& page : m_table.page_hashes) {
        if (page.key == key) {
            hashes.page = page.hashes;
            break;
        }
    }
    return hashes;
}

} // namespace shell
