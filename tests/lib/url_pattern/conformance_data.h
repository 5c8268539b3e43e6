#pragma once

// Loading of the URL Pattern conformance data (tests/data/urlpatterntestdata.json), shared by the
// conformance test and the fuzz seed generator.

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

namespace url_pattern::testing {

// The data holds lone surrogate escapes (for example "\uD83D" alone), which JavaScript turns into
// U+FFFD when it converts the strings to USVStrings; nlohmann-json refuses them, so they are
// replaced by "\uFFFD" before parsing. Surrogate pairs are kept.
inline std::string replace_lone_surrogates(std::string_view text) {
    auto const hex_at = [&](std::size_t at) -> long {
        if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
            return -1;
        return std::stol(std::string(text.substr(at + 2, 4)), nullptr, 16);
    };
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            result.push_back(text[i]);
            continue;
        }
        long const value = hex_at(i);
        if (value < 0) {
            // Any other escape is copied with the character it escapes, so that "\\u" is not read
            // as the start of a \u escape.
            result.push_back(text[i]);
            if (i + 1 < text.size())
                result.push_back(text[++i]);
            continue;
        }
        bool const lead = value >= 0xD800 && value <= 0xDBFF;
        bool const trail = value >= 0xDC00 && value <= 0xDFFF;
        long const next = hex_at(i + 6);
        if (lead && next >= 0xDC00 && next <= 0xDFFF) {
            result.append(text.substr(i, 12));
            i += 11;
        } else if (lead || trail) {
            result.append("\\uFFFD");
            i += 5;
        } else {
            result.append(text.substr(i, 6));
            i += 5;
        }
    }
    return result;
}

inline nlohmann::json load_conformance_data(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    // Without exceptions: a file that does not parse gives a discarded value.
    return nlohmann::json::parse(replace_lone_surrogates(buffer.str()), nullptr, false);
}

} // namespace url_pattern::testing
