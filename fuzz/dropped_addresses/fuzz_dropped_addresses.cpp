// libFuzzer target of the addresses a drag from another program carries. The input is the
// drag's text/uri-list, any bytes. Beyond not crashing or hanging, it checks what the cut must
// keep: the text keeps its length and its line breaks, every line left that says anything is a
// file: address or a comment, every such line of the input is left as it was, and cutting again
// changes nothing.

#include "shell/core/dropped_addresses.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                         : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

bool says_nothing(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

bool kept(std::string_view line) {
    const auto first = line.find_first_not_of(" \t\r");
    return first == std::string_view::npos || line[first] == '#' || shell::is_file_address(line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const input(reinterpret_cast<char const*>(data), size);
    std::string cut = input;
    shell::blank_all_but_files(cut);
    if (cut.size() != input.size())
        std::abort();
    auto const before = lines_of(input);
    auto const after = lines_of(cut);
    if (before.size() != after.size())
        std::abort();
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (kept(before[i]) ? after[i] != before[i] : !says_nothing(after[i]))
            std::abort();
    }
    std::string again = cut;
    shell::blank_all_but_files(again);
    if (again != cut)
        std::abort();
    return 0;
}
