/*
 * Builds the reader's test table in memory: JSON texts side by side with the result the reader has
 * to give for them. Many texts come from a template record of "main" in which a single value is
 * altered, dropped or followed by more members, so a case differs from a good document in one
 * respect; the rest are written out by hand. The matching results are built by small helpers that
 * pick either the store or the reason. Reasons are compared as whole strings, line and column
 * included, so a change to the template's member names, values or spacing moves the columns that
 * several cases expect.
 */
#pragma once

// The documents the window-state reader is tested on, each with the store it must read or the
// exact reason it must give. The unit tests run them; the fuzz target starts from them.

#include "src/window_state/saved_window_state.h"

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

namespace tarnwick::testing {

// One row of the table. The fields are filled by position in the braces of state_file_cases, and
// name and document are both strings, so swapping them would still compile.
struct StateFileCase {
    std::string name; // also the seed's file name: letters, digits and dashes
    // Holds raw bytes, not checked text: some cases contain NUL bytes or ill-formed UTF-8. Those
    // with a NUL need an explicit length, since building a string from a bare literal stops at the
    // first NUL.
    std::string document;
    // A value means that the reader must accept the document and return exactly this store; an
    // error holds the full message it must give. An empty store is still a value, so "{}" counts
    // as read.
    std::expected<WindowStateMap, std::string> expected;
};

// Takes the ten values in the order the file lists them, which is also the order of an array
// record. The four booleans at the end are easy to swap without a compiler error, so check a new
// call against the parameter names.
inline SavedWindowState record(std::uint32_t width, std::uint32_t height, std::int32_t x,
                               std::int32_t y, std::int32_t prev_x, std::int32_t prev_y,
                               bool maximized, bool visible, bool decorated, bool fullscreen) {
    // The braces fill the struct by position, so this line has to follow the order in which
    // SavedWindowState takes its values.
    return {width, height, x, y, prev_x, prev_y, maximized, visible, decorated, fullscreen};
}

// A record of "main" with one member's value written as `value` (or left out when `value` is
// empty, or followed by `extra` members).
inline std::string main_record(const std::string& member, const std::string& value,
                               const std::string& extra = "") {
    // The values are raw JSON text, pasted in without quoting. A number is passed as "1.5", but a
    // JSON string must bring its own quotes, as "\"800\"" does. The list is a vector, not a map,
    // to keep the file's member order, which fixes the columns in the expected reasons. These
    // defaults must agree with main_default, because cases that leave the record's meaning alone
    // expect that value.
    const std::vector<std::pair<std::string, std::string>> members{{"width", "800"},
                                                                   {"height", "600"},
                                                                   {"x", "10"},
                                                                   {"y", "20"},
                                                                   {"prev_x", "-1"},
                                                                   {"prev_y", "-2"},
                                                                   {"maximized", "false"},
                                                                   {"visible", "true"},
                                                                   {"decorated", "false"},
                                                                   {"fullscreen", "false"}};
    std::string text = "{\"main\": {";
    bool first = true;
    for (const auto& [name, default_value] : members) {
        // A member name that matches none of the ten changes nothing and yields the plain record.
        // Cases that test just the extra members use this in another way: they pass "x" with its
        // default "10".
        const auto& written = name == member ? value : default_value;
        // Empty text stands for leaving the member out, name included. To test a JSON empty string
        // as a value, pass the two quote characters instead.
        if (written.empty()) {
            continue;
        }
        // The inner parentheses make a std::string first. Without them the separator and the
        // opening quote would be two character pointers, which cannot be added.
        text += (first ? "" : ", ") + ("\"" + name + "\": ") + written;
        // Cleared after a member is written, not after it is looked at. When "width" is left out,
        // "height" becomes the first one and gets no comma before it, so the text stays valid JSON
        // and the reader complains of the missing member instead of bad syntax.
        first = false;
    }
    // The extra text goes in as it stands, so it has to begin with its own comma. With the default
    // values 161 characters come before it. An extra of "," therefore sits in column 162 and the
    // closing brace in column 163, which is the column that "comma-after-last-member" expects.
    return text + extra + "}}";
}

// The record that the unaltered template, written_main and array_main describe. Its six numbers
// all differ, so a reader that mixes up two of them fails. Decorated is false where a
// default-built record has true, so a reader that forgets to set it fails too.
inline const SavedWindowState main_default =
    record(800, 600, 10, 20, -1, -2, false, true, false, false);

// Names the accepted outcome in the table. With {} it gives an empty store, which is a success and
// not an error.
inline std::expected<WindowStateMap, std::string> store(WindowStateMap states) {
    return states;
}
// Names the refused outcome. The std::unexpected wrapper is what puts the string on the error side
// of the result.
inline std::expected<WindowStateMap, std::string> rejected(std::string reason) {
    return std::unexpected(std::move(reason));
}

// Gives arrays inside one another, closed properly: nested(2) is "[[]]". The document's object and
// the record take two levels of their own, so nested(254) inside a record reaches 256 and must
// read, while nested(255) makes 257 and must be refused.
inline std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Builds the table afresh on each call. The good documents fix what the reader tolerates: members
// in any order, unknown members even when repeated, and a label given twice, where the later
// record wins. The record cases fix what it refuses: a known member repeated, one missing, or a
// value of the wrong kind or range. Integers go by spelling, so 1.0 and 1e3 are refused for
// "width", while -0 reads as 0. One bad record rejects the whole document, even after good ones.
inline std::vector<StateFileCase> state_file_cases() {
    const std::string written_main = "{\n"
                                     "  \"main\": {\n"
                                     "    \"width\": 800,\n"
                                     "    \"height\": 600,\n"
                                     "    \"x\": 10,\n"
                                     "    \"y\": 20,\n"
                                     "    \"prev_x\": -1,\n"
                                     "    \"prev_y\": -2,\n"
                                     "    \"maximized\": false,\n"
                                     "    \"visible\": true,\n"
                                     "    \"decorated\": false,\n"
                                     "    \"fullscreen\": false\n"
                                     "  }\n"
                                     "}";
    // The same record in array form, where position replaces the names. The ten values must stay
    // in the order used by record.
    const std::string array_main = "[800, 600, 10, 20, -1, -2, false, true, false, false]";
    // Columns count bytes from 1, a byte order mark included: after one complete mark, a second
    // one fails in column 4. When two faults meet, the expected reason shows which check comes
    // first. A hundred thousand open brackets at the top are refused for not being an object, but
    // inside a record for their depth, not for the missing end. Skipped members still have to be
    // valid JSON: a 30-digit integer passes there, while 1e400 and ill-formed UTF-8 do not. After
    // the top-level object just JSON whitespace may follow, so a form feed or a NUL is refused.
    return {
        // Documents that read.
        {"written-form", written_main, store({{"main", main_default}})},
        {"any-whitespace-and-order",
         " \t\r\n{\r\n\t\"main\"\t:{ \"fullscreen\":false,\"decorated\" :false ,\"visible\":true,"
         "\"maximized\":false,\n\"prev_y\":-2,\"prev_x\":-1,\"y\":20,\"x\":10,\"height\":600,"
         "\"width\":800}\n}\r\n\t ",
         store({{"main", main_default}})},
        {"empty-store", "{}", store({})},
        {"several-labels",
         R"({"main": [1, 2, 3, 4, 5, 6, true, false, true, true], "settings": )"
         R"([0, 0, -2147483648, 2147483647, 0, 0, false, true, true, false]})",
         store({{"main", record(1, 2, 3, 4, 5, 6, true, false, true, true)},
                {"settings",
                 record(0, 0, -2147483648, 2147483647, 0, 0, false, true, true, false)}})},
        {"extreme-sizes", main_record("width", "4294967295", R"(, "zoom": 0)"),
         store({{"main", record(4294967295U, 600, 10, 20, -1, -2, false, true, false, false)}})},
        {"minus-zero-is-zero", main_record("width", "-0", R"(, "zoom": -0.0)"),
         store({{"main", record(0, 600, 10, 20, -1, -2, false, true, false, false)}})},
        {"unknown-members-skipped",
         main_record("x", "10",
                     R"(, "zoom": 1.5e3, "note": "wide \"screen\" \u00e9", "none": null, )"
                     R"("list": [1, [2, {"width": true}], {}], "object": {"height": [], "x": {}},)"
                     R"( "big": 123456789012345678901234567890)"),
         store({{"main", main_default}})},
        {"duplicate-unknown-member", main_record("x", "10", R"(, "zoom": 1, "zoom": 2)"),
         store({{"main", main_default}})},
        {"array-form", "{\"main\": " + array_main + "}", store({{"main", main_default}})},
        {"later-label-wins",
         R"({"main": [1, 1, 1, 1, 1, 1, true, true, true, true], "other": )" + array_main +
             ", \"main\": " + array_main + "}",
         store({{"main", main_default}, {"other", main_default}})},
        {"escaped-labels",
         R"({"w\u00e9\n\"\\": )" + array_main + R"(, "\ud83d\ude00": )" + array_main + "}",
         store({{"w\xC3\xA9\n\"\\", main_default}, {"\xF0\x9F\x98\x80", main_default}})},
        {"default-record", R"({"main": [0, 0, 0, 0, 0, 0, false, true, true, false]})",
         store({{"main", SavedWindowState{}}})},
        {"byte-order-mark", "\xEF\xBB\xBF{\"main\": " + array_main + "}",
         store({{"main", main_default}})},
        {"nesting-at-the-limit", main_record("x", "10", ", \"deep\": " + nested(254)),
         store({{"main", main_default}})},

        // A record that breaks the form.
        {"missing-member", main_record("fullscreen", ""),
         rejected(R"(record "main": "fullscreen" is missing)")},
        {"missing-first-member", main_record("width", ""),
         rejected(R"(record "main": "width" is missing)")},
        {"width-minus-one", main_record("width", "-1"),
         rejected(R"(record "main": "width" is out of range (0 to 4294967295))")},
        {"width-fraction", main_record("width", "1.5"),
         rejected(R"(record "main": "width" is not an integer)")},
        {"width-exponent", main_record("width", "1e3"),
         rejected(R"(record "main": "width" is not an integer)")},
        {"width-point-zero", main_record("width", "1.0"),
         rejected(R"(record "main": "width" is not an integer)")},
        {"height-above-range", main_record("height", "4294967296"),
         rejected(R"(record "main": "height" is out of range (0 to 4294967295))")},
        {"x-above-range", main_record("x", "2147483648"),
         rejected(R"(record "main": "x" is out of range (-2147483648 to 2147483647))")},
        {"prev-y-below-range", main_record("prev_y", "-2147483649"),
         rejected(R"(record "main": "prev_y" is out of range (-2147483648 to 2147483647))")},
        {"huge-integer", main_record("y", "99999999999999999999999999999999"),
         rejected(R"(record "main": "y" is out of range (-2147483648 to 2147483647))")},
        {"huge-negative-integer", main_record("width", "-99999999999999999999999999"),
         rejected(R"(record "main": "width" is out of range (0 to 4294967295))")},
        {"number-beyond-double", main_record("x", "10", R"(, "zoom": 1e400)"),
         rejected("invalid JSON at line 1, column 176: number overflow parsing '1e400'")},
        {"width-string", main_record("width", "\"800\""),
         rejected(R"(record "main": "width" is not an integer)")},
        {"width-boolean", main_record("width", "true"),
         rejected(R"(record "main": "width" is not an integer)")},
        {"width-object", main_record("width", "{}"),
         rejected(R"(record "main": "width" is not an integer)")},
        {"maximized-number", main_record("maximized", "0"),
         rejected(R"(record "main": "maximized" is not a boolean)")},
        {"visible-null", main_record("visible", "null"),
         rejected(R"(record "main": "visible" is not a boolean)")},
        {"decorated-string", main_record("decorated", "\"true\""),
         rejected(R"(record "main": "decorated" is not a boolean)")},
        {"duplicate-member", main_record("x", "10", R"(, "width": 800)"),
         rejected(R"(record "main": "width" appears twice)")},
        {"array-of-nine", R"({"main": [800, 600, 10, 20, -1, -2, false, true, false]})",
         rejected(R"(record "main": an array record holds 9 values, not 10)")},
        {"array-of-eleven", R"({"main": [800, 600, 10, 20, -1, -2, false, true, false, false, 1]})",
         rejected(R"(record "main": an array record holds more than 10 values)")},
        {"empty-array", R"({"main": []})",
         rejected(R"(record "main": an array record holds 0 values, not 10)")},
        {"array-number-for-boolean",
         R"({"main": [800, 600, 10, 20, -1, -2, 0, true, false, false]})",
         rejected(R"(record "main": "maximized" is not a boolean)")},
        {"array-nested-value",
         R"({"main": [[800], 600, 10, 20, -1, -2, false, true, false, false]})",
         rejected(R"(record "main": "width" is not an integer)")},
        {"record-number", R"({"other": )" + array_main + R"(, "main": 5})",
         rejected(R"(record "main" is neither an object nor an array)")},
        {"record-null", R"({"main": null})",
         rejected(R"(record "main" is neither an object nor an array)")},
        {"rejected-record-after-good-ones", R"({"other": )" + array_main + R"(, "main\t": {}})",
         rejected(R"(record "main\t": "width" is missing)")},

        // A document that is not the file's JSON.
        {"comma-after-last-member", main_record("x", "10", ","),
         rejected("invalid JSON at line 1, column 163: syntax error while parsing object key - "
                  "unexpected '}'; expected string literal")},
        {"empty-input", "",
         rejected("invalid JSON at line 1, column 1: syntax error while parsing value - "
                  "unexpected end of input; expected '[', '{', or a literal")},
        {"only-whitespace", " \n ",
         rejected("invalid JSON at line 2, column 2: syntax error while parsing value - "
                  "unexpected end of input; expected '[', '{', or a literal")},
        {"top-level-array", "[" + array_main + "]", rejected("the top level is not an object")},
        {"top-level-string", "\"main\"", rejected("the top level is not an object")},
        {"top-level-number", "7", rejected("the top level is not an object")},
        {"cut-short", written_main.substr(0, 60),
         rejected("invalid JSON at line 5, column 10: syntax error while parsing value - "
                  "unexpected end of input; expected '[', '{', or a literal")},
        {"trailing-garbage", "{} x",
         rejected("content after the top-level object at line 1, "
                  "column 4")},
        {"second-object", "{}\n{}",
         rejected("content after the top-level object at line 2, "
                  "column 1")},
        {"trailing-form-feed", "{}\f",
         rejected("content after the top-level object at line 1, "
                  "column 3")},
        {"trailing-nul", std::string("{} \0{\"more\": 1}", 15),
         rejected("content after the top-level object at line 1, column 4")},
        {"nul-inside", std::string("{\"main\": \0}", 11),
         rejected("invalid JSON at line 1, column 10: unexpected NUL byte")},
        {"nul-inside-a-string", std::string("{\"ma\0in\": []}", 14),
         rejected("invalid JSON at line 1, column 5: syntax error while parsing object key - "
                  "invalid string: control character U+0000 (NUL) must be escaped to \\u0000;"
                  " expected string literal")},
        {"trailing-comment", "{} // saved",
         rejected("content after the top-level object at "
                  "line 1, column 4")},
        {"comment-inside", "{/* none */}",
         rejected("invalid JSON at line 1, column 2: syntax error while parsing object key - "
                  "invalid literal; expected string literal")},
        {"single-quotes", "{'main': []}",
         rejected("invalid JSON at line 1, column 2: syntax error while parsing object key - "
                  "invalid literal; expected string literal")},
        {"nesting-beyond-the-limit", main_record("x", "10", ", \"deep\": " + nested(255)),
         rejected("nested deeper than 256 levels")},
        {"deep-unclosed-nesting", "{\"main\": {\"deep\": " + std::string(100'000, '['),
         rejected("nested deeper than 256 levels")},
        {"deep-top-level-array", std::string(100'000, '['),
         rejected("the top level is not an object")},
        {"invalid-utf8-label", "{\"ma\xFFin\": " + array_main + "}",
         rejected("invalid JSON at line 1, column 5: syntax error while parsing object key - "
                  "invalid string: ill-formed UTF-8 byte; expected string literal")},
        {"overlong-utf8-in-skipped-member", main_record("x", "10", ", \"note\": \"\xC0\xAF\""),
         rejected("invalid JSON at line 1, column 173: syntax error while parsing value - "
                  "invalid string: ill-formed UTF-8 byte")},
        {"latin1-outside-strings", "{\xE9}",
         rejected("invalid JSON at line 1, column 2: syntax error while parsing object key - "
                  "invalid literal; expected string literal")},
        {"lone-surrogate", "{\"\\ud800\": " + array_main + "}",
         rejected("invalid JSON at line 1, column 9: syntax error while parsing object key - "
                  "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF;"
                  " expected string literal")},
        {"cut-byte-order-mark", "\xEF\xBB{}",
         rejected("invalid JSON at line 1, column 3: syntax error while parsing value - "
                  "invalid BOM; must be 0xEF 0xBB 0xBF if given")},
        {"two-byte-order-marks", "\xEF\xBB\xBF\xEF\xBB\xBF{}",
         rejected("invalid JSON at line 1, column 4: syntax error while parsing value - "
                  "invalid literal")},
        {"utf16-document", std::string("\xFF\xFE{\0}\0", 6),
         rejected("invalid JSON at line 1, column 1: syntax error while parsing value - "
                  "invalid literal")},
    };
}

} // namespace tarnwick::testing
