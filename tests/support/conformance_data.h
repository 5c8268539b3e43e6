#pragma once

// The one loader of the web-platform-tests data files the URL and URL Pattern libraries are
// checked against (tests/data/urltestdata.json, toascii.json and urlpatterntestdata.json), used by
// their conformance tests, the URL benchmark and the fuzz seed writers.

#include "lib/unicode/ascii.h"

#include <expected>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace conformance {

// The data files hold JavaScript strings, which may contain lone surrogates written as JSON
// escapes (\uD800). JavaScript turns those into U+FFFD when the string becomes a USVString, and
// nlohmann::json rejects them, so every lone-surrogate escape is rewritten to \uFFFD before
// parsing. Surrogate pairs are kept: they are one valid code point.
inline std::string replace_lone_surrogate_escapes(std::string_view text) {
    auto hex_escape_at = [&](std::size_t index) -> std::optional<unsigned> {
        if (index + 6 > text.size() || text[index] != '\\' || text[index + 1] != 'u')
            return std::nullopt;
        unsigned value = 0;
        for (std::size_t i = index + 2; i < index + 6; ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            if (!unicode::is_ascii_hex_digit(c))
                return std::nullopt;
            value = value * 16 + unicode::ascii_hex_digit_value(c);
        }
        return value;
    };
    auto is_high = [](unsigned v) { return v >= 0xD800 && v <= 0xDBFF; };
    auto is_low = [](unsigned v) { return v >= 0xDC00 && v <= 0xDFFF; };
    std::string output;
    output.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\\') {
            output.push_back(text[i++]);
            continue;
        }
        auto value = hex_escape_at(i);
        if (!value) {
            // Any other escape ("\\", "\"", "\n", ...) is copied whole, so an escaped backslash
            // followed by "u" is never taken for a \u escape.
            output.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        if (is_high(*value)) {
            auto next = hex_escape_at(i + 6);
            if (next && is_low(*next)) {
                output.append(text.substr(i, 12));
                i += 12;
                continue;
            }
            output += "\\uFFFD";
        } else if (is_low(*value)) {
            output += "\\uFFFD";
        } else {
            output.append(text.substr(i, 6));
        }
        i += 6;
    }
    return output;
}

// Reads and parses one data file, whose entries are a JSON array. A file that cannot be read or
// parsed, or is not an array, is an error the caller must report, so that a missing data file
// never passes as a file without entries.
inline std::expected<nlohmann::json, std::string> load_data_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::unexpected("cannot open " + path);
    std::stringstream contents;
    contents << file.rdbuf();
    auto json = nlohmann::json::parse(replace_lone_surrogate_escapes(contents.str()), nullptr,
                                      /*allow_exceptions=*/false);
    if (json.is_discarded())
        return std::unexpected("cannot parse " + path + " as JSON");
    if (!json.is_array())
        return std::unexpected(path + " does not hold an array of entries");
    return json;
}

} // namespace conformance
