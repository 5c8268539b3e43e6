/*
 * Checks the window-state reader and writer against each other and against fixed texts. The shared
 * table drives the reader, and its accepted stores then go through the writer and back. Fixed
 * strings pin the writer's layout, which a round trip alone would not notice, and a last test
 * covers the flag operators and the default record. Failed comparisons of records print them
 * through the writer as well, so a broken writer can also garble those messages.
 */
#include "src/window_state/state_file.h"
#include "tests/src/window_state/state_file_cases.h"
#include "tests/support/result_matchers.h"

#include <gtest/gtest.h>

namespace tarnwick {

// Prints a record in failure messages as the file would hold it.
void PrintTo(const SavedWindowState& state, std::ostream* out) {
    *out << serialise_window_states({{"", state}});
}

namespace {

using test_support::IsOk;

using testing::record;
using testing::state_file_cases;

TEST(StateFile, ReadsEachDocumentOrRejectsItWithTheReason) {
    for (const auto& test : state_file_cases()) {
        // The cases share one test body, so this trace is what tells which of them failed.
        SCOPED_TRACE(test.name);
        const auto read = parse_window_state_file(test.document);
        // Both sides must agree on success before either is opened, since taking the value or the
        // error that a result does not hold is undefined. A mismatch ends the test, so later cases
        // do not run. The message is built just on failure, when exactly one side holds an error,
        // and it shows that one.
        ASSERT_EQ(read.has_value(), test.expected.has_value())
            << (read ? "read, but expected: " + test.expected.error() : read.error().message);
        if (read) {
            EXPECT_EQ(*read, *test.expected);
        } else {
            // Compares the whole text, so a change in the parser's wording or in how it counts
            // columns fails here.
            EXPECT_EQ(read.error().message, test.expected.error());
        }
    }
}

TEST(StateFile, WritesTheStoreInItsExactForm) {
    EXPECT_EQ(serialise_window_states({}), "{}");

    // "main" is listed first but expected second, which shows that the output follows the order of
    // the labels and not of insertion. The other label needs escapes for a quote, a backslash, a
    // newline and a control character, and its numbers sit at the ends of their ranges.
    const WindowStateMap states{
        {"main", record(2400, 1600, -1920, 0, 0, -3, true, true, false, false)},
        {"a \"quoted\"\\label\n\x01",
         record(4294967295U, 0, -2147483648, 2147483647, 7, 8, false, false, true, true)},
    };
    // The escapes are doubled for C++: \\\" here is a backslash and a quote in the file. No
    // newline follows the last brace.
    EXPECT_EQ(serialise_window_states(states), "{\n"
                                               "  \"a \\\"quoted\\\"\\\\label\\n\\u0001\": {\n"
                                               "    \"width\": 4294967295,\n"
                                               "    \"height\": 0,\n"
                                               "    \"x\": -2147483648,\n"
                                               "    \"y\": 2147483647,\n"
                                               "    \"prev_x\": 7,\n"
                                               "    \"prev_y\": 8,\n"
                                               "    \"maximized\": false,\n"
                                               "    \"visible\": false,\n"
                                               "    \"decorated\": true,\n"
                                               "    \"fullscreen\": true\n"
                                               "  },\n"
                                               "  \"main\": {\n"
                                               "    \"width\": 2400,\n"
                                               "    \"height\": 1600,\n"
                                               "    \"x\": -1920,\n"
                                               "    \"y\": 0,\n"
                                               "    \"prev_x\": 0,\n"
                                               "    \"prev_y\": -3,\n"
                                               "    \"maximized\": true,\n"
                                               "    \"visible\": true,\n"
                                               "    \"decorated\": false,\n"
                                               "    \"fullscreen\": false\n"
                                               "  }\n"
                                               "}");
}

TEST(StateFile, EveryStoreItReadsIsWrittenAndReadBackUnchanged) {
    for (const auto& test : state_file_cases()) {
        // Rejected cases carry a reason and no store, so there is nothing to write.
        if (!test.expected) {
            continue;
        }
        SCOPED_TRACE(test.name);
        // Starts from the expected store, not from what the reader made of the document, so this
        // test does not depend on the first one passing.
        const auto written = serialise_window_states(*test.expected);
        const auto read_back = parse_window_state_file(written);
        ASSERT_THAT(read_back, IsOk());
        EXPECT_EQ(*read_back, *test.expected);
        // Writing again must give the same bytes, so loading and saving an unchanged store leaves
        // the file as it was.
        EXPECT_EQ(serialise_window_states(*read_back), written);
    }
}

TEST(StateFile, ALabelThatIsNotUtf8IsWrittenSoTheFileStillReads) {
    // The byte 0xFF cannot occur in UTF-8, and the reader refuses it inside a label, so writing it
    // unchanged would make the whole file unreadable.
    const WindowStateMap states{{"ma\xFFin", SavedWindowState{}}};
    const auto written = serialise_window_states(states);
    const auto read_back = parse_window_state_file(written);
    ASSERT_THAT(read_back, IsOk());
    // The bad byte comes back as U+FFFD, the three bytes EF BF BD, so this label does not survive
    // unchanged. The parentheses keep the macro from splitting its argument at the comma inside
    // the braces.
    EXPECT_EQ(*read_back, (WindowStateMap{{"ma\xEF\xBF\xBDin", SavedWindowState{}}}));
}

TEST(WindowStateFlags, CombineAndTestBits) {
    constexpr auto flags = WindowStateFlags::Size | WindowStateFlags::Maximized;
    // 5 is binary 101, so the two flags together occupy bits 0 and 2.
    static_assert(static_cast<std::uint32_t>(flags) == 5);
    EXPECT_TRUE(has(flags, WindowStateFlags::Size));
    EXPECT_FALSE(has(flags, WindowStateFlags::Position));
    // Asking for two flags needs both: Size is set, but Position is not.
    EXPECT_FALSE(has(flags, WindowStateFlags::Size | WindowStateFlags::Position));
    // The complement stays within the known flags. A plain 32-bit complement of 5 would be
    // 4294967290, with high bits that belong to no flag.
    EXPECT_EQ(~flags, WindowStateFlags::Position | WindowStateFlags::Visible |
                          WindowStateFlags::Decorations | WindowStateFlags::Fullscreen);
    // A new flag has to be added to this list as well as to All, or the two sides differ.
    EXPECT_EQ(WindowStateFlags::Size | WindowStateFlags::Position | WindowStateFlags::Maximized |
                  WindowStateFlags::Visible | WindowStateFlags::Decorations |
                  WindowStateFlags::Fullscreen,
              WindowStateFlags::All);
    EXPECT_TRUE(is_valid(WindowStateFlags::All));
    EXPECT_FALSE(is_valid(static_cast<WindowStateFlags>(64)));
    // Visible and decorated start as true. The "default-record" case in the table relies on these
    // same defaults.
    EXPECT_EQ(SavedWindowState{}, record(0, 0, 0, 0, 0, 0, false, true, true, false));
}

} // namespace
} // namespace tarnwick
