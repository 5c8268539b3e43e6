#pragma once

// Builds the program's embedded asset table from the files of its front-end folder when the
// program is built: every file compressed with Brotli under its key, and the content-security
// hash of every script.
//
// A key is the file's path relative to the front-end folder, with "/" separators and one
// leading "/": "ui/titlebar.js" under the folder "ui" is "/titlebar.js". The table keeps the
// files in the order they are given.
//
// A script's hash is taken over its text with every CR LF turned into LF, which is the text a
// browser hashes once it has normalised the line ends: "'sha256-" + Base64 (RFC 4648, with
// padding) of the SHA-256 digest + "'", 53 characters.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gen_asset_table {

struct GeneratorError {
    // The file the problem is in, as it was named to the generator.
    std::filesystem::path file;
    std::string problem;

    // "<file>: error: <problem>"
    std::string message() const;

    bool operator==(const GeneratorError&) const = default;
};

struct CompressedAsset {
    std::string key;
    std::size_t original_size = 0;
    std::string brotli;
};

struct GeneratedTable {
    std::vector<CompressedAsset> assets;
    // The source expressions of the scripts' hashes, in the order of the scripts.
    std::vector<std::string> script_hashes;
};

// The key of a file of the folder. Refused: a file outside the folder, a path with an empty,
// "." or ".." part, a name that is not UTF-8 or holds a control character.
std::expected<std::string, GeneratorError> asset_key(const std::filesystem::path& folder,
                                                     const std::filesystem::path& file);

// Whether the asset is a script, whose hash the table carries: its key ends in ".js".
bool is_script(std::string_view key);

// "'sha256-...'" of the text after every CR LF has become LF.
std::string script_source_hash(std::string_view script_text);

// The bytes as one Brotli stream at the best compression, with the smallest window that
// holds them, so that decompressing needs no more memory than the content itself.
std::string compress(std::string_view bytes);

// The table of the files, in the order given. Refused besides the key's faults: no file, a
// file that cannot be read, two files under one key.
std::expected<GeneratedTable, GeneratorError>
build_asset_table(const std::filesystem::path& folder,
                  std::span<const std::filesystem::path> files);

// C++ source that defines `const shell::EmbeddedAssetTable& <name>()` with the table as a
// constant of the program. The name must be a qualified C++ name (checked by the caller).
std::string emit_asset_table_source(const GeneratedTable& table, std::string_view scope,
                                    std::string_view identifier);

} // namespace gen_asset_table
