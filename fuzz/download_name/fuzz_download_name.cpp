// libFuzzer target of the names downloads are saved under. The input is the name a server
// suggests, any bytes at all. Beyond not crashing or hanging, it checks what every saved name
// must keep: one plain name inside the download folder, nothing a terminal or a file system
// treats specially, and room for its number and temporary ending.

#include "lib/unicode/utf8.h"
#include "shell/core/download_name.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool is_utf8(std::string_view text) {
    return unicode::encode_utf8(unicode::decode_utf8(text)) == text;
}

bool has_control_character(std::string_view text) {
    for (const char32_t code_point : unicode::decode_utf8(text)) {
        if (code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F)) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    namespace download = shell::download;

    auto const name = download::safe_file_name(input);
    if (name.empty() || name == "." || name == ".." || name.size() > download::longest_name)
        std::abort();
    if (name.find_first_of("/\\") != std::string::npos || has_control_character(name))
        std::abort();
    if (name.front() == '.' || name.front() == ' ' || name.back() == '.' || name.back() == ' ')
        std::abort();
    if (!is_utf8(name))
        std::abort();
    // A saved name is its own safe name.
    if (download::safe_file_name(name) != name)
        std::abort();
    // Its largest number and the temporary ending still fit the 255 bytes of a file name.
    if (download::numbered_name(name, 9999).size() + download::temporary_ending.size() > 255)
        std::abort();

    // Planned into a folder where the name and its first numbers are taken, it stays one step
    // inside the folder.
    std::filesystem::path const folder("/downloads");
    auto const plan =
        download::plan_download(folder, input, [&](std::filesystem::path const& path) {
            return path.filename().string() == name ||
                   path.filename().string() == download::numbered_name(name, 1);
        });
    if (!plan || plan->destination.parent_path() != folder ||
        plan->temporary.parent_path() != folder ||
        plan->destination.filename().string() != download::numbered_name(name, 2))
        std::abort();
    return 0;
}
