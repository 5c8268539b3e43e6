// The embed_file generator, checked through the compiler: the fixture files were embedded at
// build time, and what the program holds must be exactly the file's bytes.

#include "embed_sample.h"
#include "empty_file.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> read_fixture(const std::string& name) {
    const std::string path = std::string(TARNWICK_SOURCE_DIR) + "/tests/src/data/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample holds every byte value and the sequences that a string literal gets wrong when
// escaped carelessly: digits after a NUL (octal escapes), hex digits after a high byte,
// trigraph-like "??=", quotes, backslashes, bare CR and LF, and a line longer than one literal.
TEST(EmbedFile, KeepsEveryByteOfTheFile) {
    const std::vector<std::uint8_t> file = read_fixture("embed_sample.bin");
    ASSERT_EQ(std::set<std::uint8_t>(file.begin(), file.end()).size(), 256u)
        << "the sample must cover every byte value";

    const auto embedded = tarnwick::test_data::embed_sample();
    ASSERT_EQ(tarnwick::test_data::embed_sample_size, file.size());
    ASSERT_EQ(embedded.size(), file.size());
    for (std::size_t at = 0; at < file.size(); ++at) {
        EXPECT_EQ(embedded[at], file[at]) << "at byte " << at;
    }
}

TEST(EmbedFile, EmbedsAnEmptyFileInTheGlobalNamespace) {
    ASSERT_TRUE(read_fixture("empty.bin").empty());
    EXPECT_EQ(empty_file_size, 0u);
    EXPECT_TRUE(empty_file().empty());
}

} // namespace
