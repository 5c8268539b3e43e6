/*
 * Turns front-end files into compressed, hashed table entries and prints those entries as C++
 * source. build_asset_table takes each file through its key, its bytes, a hash if it is a script,
 * and compression, and the first problem ends the run without a table. emit_asset_table_source
 * then works from the finished table alone and touches no file. It relies on the keys having
 * passed asset_key: a key is also printed inside a line comment, which a line break in a name
 * would end early.
 */
#include "tools/gen_asset_table/asset_table_generation.h"

#include "tools/cpp_source/cpp_source.h"

#include <algorithm>
#include <brotli/encode.h>
#include <cstdlib>
#include <fstream>
#include <glib.h>
#include <iterator>
#include <memory>
#include <set>

namespace gen_asset_table {

namespace {

// Whether the text is well-formed UTF-8 (https://encoding.spec.whatwg.org/#utf-8-decoder):
// no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view text) {
    // The length is passed because a view need not end in a zero; with a length given, GLib also
    // rejects a zero byte inside the text.
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != FALSE;
}

struct GFreeDeleter {
    void operator()(void* pointer) const { g_free(pointer); }
};

} // namespace

std::string GeneratorError::message() const {
    return file.string() + ": error: " + problem;
}

std::expected<std::string, GeneratorError> asset_key(const std::filesystem::path& folder,
                                                     const std::filesystem::path& file) {
    // The comparison is purely textual, so symbolic links are not followed. Both sides are
    // normalised first: "ui/js/../a.js" under "ui" becomes "a.js" and gets the key "/a.js".
    const auto relative = file.lexically_normal().lexically_relative(folder.lexically_normal());
    // The result is empty when no relative path exists, as between an absolute and a relative
    // path, and starts with ".." for a file elsewhere: "lib/a.js" under "ui" gives "../lib/a.js".
    if (relative.empty() || *relative.begin() == "..") {
        return std::unexpected(GeneratorError{file, "is not inside " + folder.string()});
    }
    std::string key;
    for (const auto& part : relative) {
        const std::string name = part.string();
        // The folder itself comes out as ".", and a path with a trailing separator ends in an
        // empty part, so neither gets a key.
        if (name.empty() || name == "." || name == "..") {
            return std::unexpected(GeneratorError{file, "is not a file inside " + folder.string()});
        }
        if (!is_utf8(name)) {
            return std::unexpected(GeneratorError{file, "has a name that is not UTF-8"});
        }
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and every
        // non-ASCII name would be refused.
        if (std::ranges::any_of(
                name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
            return std::unexpected(GeneratorError{file, "has a control character in its name"});
        }
        key += '/';
        key += name;
    }
    return key;
}

bool is_script(std::string_view key) {
    return key.ends_with(".js");
}

std::string script_source_hash(std::string_view script_text) {
    std::string text;
    text.reserve(script_text.size());
    for (std::size_t i = 0; i < script_text.size(); ++i) {
        // Only the CR is skipped; the LF is appended in the next round, so the four bytes of
        // "a\r\nb" become three. The bound check keeps a CR at the very end from reading past the
        // text.
        if (script_text[i] == '\r' && i + 1 < script_text.size() && script_text[i + 1] == '\n') {
            continue;
        }
        text += script_text[i];
    }
    const std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(
        g_checksum_new(G_CHECKSUM_SHA256), &g_checksum_free);
    g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(text.data()),
                      static_cast<gssize>(text.size()));
    std::uint8_t digest[32];
    // Goes in as the buffer's capacity and comes back as the digest's length, 32 bytes, which
    // Base64 turns into 44 characters.
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum.get(), digest, &length);
    const std::unique_ptr<gchar, GFreeDeleter> base64(g_base64_encode(digest, length));
    return "'sha256-" + std::string(base64.get()) + "'";
}

std::string compress(std::string_view bytes) {
    // The smallest window that holds the whole content: a larger one compresses no better,
    // and the decoder's ring buffer follows the window.
    int window_bits = BROTLI_MIN_WINDOW_BITS;
    // A Brotli window of n bits reaches back 2^n - 16 bytes. For 5000 bytes, 12 bits give 4080,
    // too few, and 13 give 8176, so the loop stops at 13. Content beyond the largest window still
    // compresses, with that window.
    while (window_bits < BROTLI_MAX_WINDOW_BITS &&
           (std::size_t{1} << window_bits) - 16 < bytes.size()) {
        ++window_bits;
    }
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t out_size = out.size();
    const BROTLI_BOOL done =
        BrotliEncoderCompress(BROTLI_MAX_QUALITY, window_bits, BROTLI_MODE_GENERIC, bytes.size(),
                              reinterpret_cast<const std::uint8_t*>(bytes.data()), &out_size,
                              reinterpret_cast<std::uint8_t*>(out.data()));
    // The output buffer has the encoder's own bound, so the encoder cannot run out of room.
    if (done == BROTLI_FALSE) {
        std::abort();
    }
    out.resize(out_size);
    return out;
}

std::expected<GeneratedTable, GeneratorError>
build_asset_table(const std::filesystem::path& folder,
                  std::span<const std::filesystem::path> files) {
    // An empty table would also be emitted as an array without elements, which C++ does not allow.
    if (files.empty()) {
        return std::unexpected(GeneratorError{folder, "no asset files were given"});
    }
    GeneratedTable table;
    std::set<std::string> keys;
    for (const auto& file : files) {
        auto key = asset_key(folder, file);
        if (!key) {
            return std::unexpected(key.error());
        }
        // Different spellings of one path, such as "ui/a.js" and "ui/./a.js", meet here under the
        // same key. The set takes a copy, since the key is still needed below.
        if (!keys.insert(*key).second) {
            return std::unexpected(GeneratorError{file, "is the second file with the key " + *key});
        }
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return std::unexpected(GeneratorError{file, "cannot be opened"});
        }
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        if (in.bad()) {
            return std::unexpected(GeneratorError{file, "cannot be read"});
        }
        if (is_script(*key)) {
            table.script_hashes.push_back(script_source_hash(bytes));
        }
        // The key is moved out here, so every other use of it must come earlier.
        table.assets.push_back({std::move(*key), bytes.size(), compress(bytes)});
    }
    return table;
}

namespace {

// The key as a C++ string literal: keys are UTF-8 without control characters, which the
// escaping keeps byte for byte.
std::string key_literal(std::string_view key) {
    std::string literal = cpp_source::string_literals(key);
    // Drops whatever precedes the opening quote, so that the literal can stand in the middle of a
    // line.
    return literal.substr(literal.find('"'));
}

} // namespace

std::string emit_asset_table_source(const GeneratedTable& table, std::string_view scope,
                                    std::string_view identifier) {
    std::string text = "// Generated by gen_asset_table from the front-end folder; edits are lost "
                       "at the next build.\n"
                       "#include \"shell/assets/embedded_asset_table.h\"\n\n"
                       "#include <cstdint>\n\n";
    if (!scope.empty()) {
        text += "namespace " + std::string(scope) + " {\n\n";
    }
    text += "const shell::EmbeddedAssetTable& " + std::string(identifier) + "();\n\n";
    text += "namespace {\n\n";
    for (std::size_t index = 0; index < table.assets.size(); ++index) {
        const auto& asset = table.assets[index];
        const std::string size = std::to_string(asset.brotli.size());
        text += "// " + asset.key + ": " + std::to_string(asset.original_size) + " bytes, " + size +
                " as Brotli.\n";
        // One byte more than the stream: the zero that ends every string literal.
        text += "constexpr unsigned char asset_" + std::to_string(index) + "[" + size + " + 1] =\n";
        text += cpp_source::string_literals(asset.brotli) + ";\n\n";
    }
    text += "constexpr shell::Asset assets[] = {\n";
    for (std::size_t index = 0; index < table.assets.size(); ++index) {
        const auto& asset = table.assets[index];
        // The length leaves out the terminating zero: a 120-byte stream sits in an array of 121
        // but is listed with 120. The index ties the entry to the array of the same number emitted
        // above.
        text += "    {" + key_literal(asset.key) + ", {asset_" + std::to_string(index) + ", " +
                std::to_string(asset.brotli.size()) + "}},\n";
    }
    text += "};\n\n";
    // An array cannot be empty, so without scripts the same name is declared as an empty span, and
    // the table's initializer below fits both cases.
    if (table.script_hashes.empty()) {
        text += "constexpr std::span<const shell::ScriptSourceHash> global_hashes;\n\n";
    } else {
        text += "constexpr shell::ScriptSourceHash global_hashes[] = {\n";
        for (const auto& hash : table.script_hashes) {
            text += "    {shell::HashKind::Script, " + key_literal(hash) + "},\n";
        }
        text += "};\n\n";
    }
    text += "constexpr shell::EmbeddedAssetTable table{\n"
            "    .assets = assets,\n"
            "    .global_hashes = global_hashes,\n"
            "    .page_hashes = {},\n"
            "};\n\n";
    text += "} // namespace\n\n";
    text += "const shell::EmbeddedAssetTable& " + std::string(identifier) +
            "() {\n    return table;\n}\n";
    if (!scope.empty()) {
        text += "\n} // namespace " + std::string(scope) + "\n";
    }
    return text;
}

} // namespace gen_asset_table
