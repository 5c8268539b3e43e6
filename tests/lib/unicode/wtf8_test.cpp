// Behaviour of lib/unicode/wtf8.h: a JSON string read into WTF-8 without loss, whether bytes are
// Unicode text, and a string named with the escapes JSON.stringify uses.

#include "lib/unicode/wtf8.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using namespace std::literals;

TEST(JsonStringToWtf8, KeepsEveryCodeUnitOfThePagesString) {
    const struct {
        std::string_view json;
        std::optional<std::string> expected;
    } cases[] = {
        {R"("plugin:window|close")", "plugin:window|close"s},
        {R"("")", ""s},
        // U+0000 is kept where it stands, with what follows it.
        {R"("close\u0000junk")", "close\0junk"s},
        // A lone surrogate is kept as the three bytes of its code point, leading or trailing,
        // at the end or in the middle, lower or upper case.
        {R"("close\ud800")", "close\xED\xA0\x80"s},
        {R"("a\uDFFFb")", "a\xED\xBF\xBF"
                          "b"s},
        {R"("\udc00\ud800")", "\xED\xB0\x80\xED\xA0\x80"s},
        {R"("\ud800x\udc00")", "\xED\xA0\x80x\xED\xB0\x80"s},
        // An escaped pair is the one code point it stands for, like the same text unescaped.
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"s},
        {"\"\xF0\x9F\x98\x80 \xC3\xA9\"", "\xF0\x9F\x98\x80 \xC3\xA9"s},
        {R"("\" \\ \/ \b \f \n \r \t \u00e9")", "\" \\ / \b \f \n \r \t \xC3\xA9"s},
        // Anything but exactly one JSON string.
        {R"(plugin)", std::nullopt},
        {R"(")", std::nullopt},
        {R"("a" )", std::nullopt},
        {R"("a"b")", std::nullopt},
        {R"("a\")", std::nullopt},
        {R"("\x41")", std::nullopt},
        {R"("\u12")", std::nullopt},
        {R"("\u12g4")", std::nullopt},
        {R"("\U0041")", std::nullopt},
        {"\"a\tb\"", std::nullopt},
        {"\"a\0b\""sv, std::nullopt},
        {"\"\xED\xA0\x80\"", std::nullopt},
        {"\"\xC0\xAF\"", std::nullopt},
        {"\"\xF0\x9F\x98\"", std::nullopt},
        {"\"\xFF\"", std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.json));
        EXPECT_EQ(unicode::json_string_to_wtf8(entry.json), entry.expected);
    }
}

TEST(IsWellFormedUtf8, IsTrueOfUnicodeTextOnly) {
    const struct {
        std::string_view bytes;
        bool expected;
    } cases[] = {
        {"plugin:window|close", true},
        {"", true},
        {"close\0junk"sv, true},
        {"\xC3\xA9 \xE2\x9C\x95 \xF0\x9F\x98\x80 \xEF\xBF\xBF \xF4\x8F\xBF\xBF", true},
        {"close\xED\xA0\x80", false}, // a lone surrogate, as WTF-8 writes it
        {"\xED\xBF\xBF", false},      // the last surrogate
        {"\xC0\xAF", false},          // an overlong "/"
        {"\xE0\x9F\xBF", false},      // an overlong U+07FF
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xF0\x9F\x98", false},      // a truncated sequence
        {"\x80", false},              // a lone continuation byte
        {"\xF5\x80\x80\x80", false},  // a byte that starts nothing
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(entry.bytes)));
        EXPECT_EQ(unicode::is_well_formed_utf8(entry.bytes), entry.expected);
    }
}

TEST(EscapeAsJson, WritesWhatJsonStringifyWritesBetweenTheQuotes) {
    const struct {
        std::string_view wtf8;
        std::string_view expected;
    } cases[] = {
        {"plugin:window|close", "plugin:window|close"},
        {"close\0junk"sv, R"(close\u0000junk)"},
        {"close\xED\xA0\x80", R"(close\ud800)"},
        {"\xED\xB0\x80\xED\xA0\x80", R"(\udc00\ud800)"},
        {"\" \\ / \b \f \n \r \t \x01 \x1F \x7F", R"(\" \\ / \b \f \n \r \t \u0001 \u001f )"
                                                  "\x7F"},
        {"\xC3\xA9 \xF0\x9F\x98\x80", "\xC3\xA9 \xF0\x9F\x98\x80"},
        // Bytes that are not WTF-8 come from no page; each is written as U+FFFD.
        {"a\xFF"
         "b\xC0\xAF",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(entry.wtf8)));
        EXPECT_EQ(unicode::escape_as_json(entry.wtf8), entry.expected);
    }
}

TEST(EscapeAsJson, ReadsBackAsTheSameString) {
    for (const std::string_view wtf8 :
         {"close\0junk"sv, "close\xED\xA0\x80"sv, "\"q\" \\ \n \x01 \xF0\x9F\x98\x80"sv}) {
        SCOPED_TRACE(testing::PrintToString(std::string(wtf8)));
        EXPECT_EQ(unicode::json_string_to_wtf8("\"" + unicode::escape_as_json(wtf8) + "\""),
                  std::string(wtf8));
    }
}

} // namespace
