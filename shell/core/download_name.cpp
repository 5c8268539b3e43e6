#include "shell/core/download_name.h"

#include "lib/unicode/utf8.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace shell::download {

namespace {

// The longest extension a name cut to longest_name keeps whole; a longer one is cut with it.
constexpr std::size_t longest_kept_extension = 20;

// How many numbered names are tried before the folder counts as full of the name.
constexpr unsigned most_numbers = 9999;

bool is_refused_character(char32_t code_point) {
    // C0 and C1 controls and DEL, which terminals and file managers show as nothing or act on.
    if (code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F)) {
        return true;
    }
    // The marks that reverse or isolate the direction of text: with them "txt.exe" can be shown
    // as "exe.txt".
    if ((code_point >= 0x200E && code_point <= 0x200F) ||
        (code_point >= 0x202A && code_point <= 0x202E) ||
        (code_point >= 0x2066 && code_point <= 0x2069)) {
        return true;
    }
    constexpr std::u32string_view refused_by_some_system = U"<>:\"|?*";
    return refused_by_some_system.find(code_point) != std::u32string_view::npos;
}

std::u32string_view trimmed(std::u32string_view name) {
    const auto is_trimmed = [](char32_t code_point) {
        return code_point == U' ' || code_point == U'.';
    };
    while (!name.empty() && is_trimmed(name.front())) {
        name.remove_prefix(1);
    }
    while (!name.empty() && is_trimmed(name.back())) {
        name.remove_suffix(1);
    }
    return name;
}

char32_t ascii_upper(char32_t code_point) {
    return code_point >= U'a' && code_point <= U'z' ? code_point - (U'a' - U'A') : code_point;
}

// Whether the part of the name before its first dot is a name some system keeps for a device,
// in any case: such a file cannot be made or opened there.
bool is_device_name(std::u32string_view name) {
    std::u32string stem(name.substr(0, name.find(U'.')));
    std::ranges::transform(stem, stem.begin(), ascii_upper);
    constexpr std::array<std::u32string_view, 4> plain = {U"CON", U"PRN", U"AUX", U"NUL"};
    if (std::ranges::find(plain, stem) != plain.end()) {
        return true;
    }
    return stem.size() == 4 && (stem.starts_with(U"COM") || stem.starts_with(U"LPT")) &&
           stem[3] >= U'1' && stem[3] <= U'9';
}

std::size_t utf8_length(char32_t code_point) {
    return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

// The longest start of the text that is at most `bytes` long in UTF-8.
std::u32string_view cut_to(std::u32string_view text, std::size_t bytes) {
    std::size_t used = 0;
    std::size_t kept = 0;
    while (kept < text.size() && used + utf8_length(text[kept]) <= bytes) {
        used += utf8_length(text[kept]);
        ++kept;
    }
    return text.substr(0, kept);
}

// Where the extension starts: the last dot that is not the first character; npos when none.
template <typename Text>
std::size_t extension_start(const Text& name) {
    const auto dot = name.rfind('.');
    return dot == 0 ? Text::npos : dot;
}

std::u32string shortened(std::u32string_view name) {
    std::size_t bytes = 0;
    for (const char32_t code_point : name) {
        bytes += utf8_length(code_point);
    }
    if (bytes <= longest_name) {
        return std::u32string(name);
    }
    std::u32string_view extension;
    if (const auto dot = extension_start(name); dot != std::u32string_view::npos) {
        extension = name.substr(dot);
        std::size_t extension_bytes = 0;
        for (const char32_t code_point : extension) {
            extension_bytes += utf8_length(code_point);
        }
        if (extension_bytes > longest_kept_extension) {
            extension = {};
        } else {
            name = name.substr(0, dot);
            bytes = extension_bytes;
        }
    }
    if (extension.empty()) {
        bytes = 0;
    }
    auto stem = trimmed(cut_to(name, longest_name - bytes));
    std::u32string result(stem.empty() ? U"download" : stem);
    result += extension;
    return result;
}

Error move_error(const DownloadPlan& plan, const std::filesystem::path& to,
                 const std::error_code& error) {
    return Error{"could not move the download " + utf8_text(plan.temporary) + " to " +
                 utf8_text(to) + ": " + error.message()};
}

} // namespace

std::string safe_file_name(std::string_view suggested) {
    if (const auto folder_end = suggested.find_last_of("/\\"); folder_end != std::string::npos) {
        suggested.remove_prefix(folder_end + 1);
    }
    auto code_points = unicode::decode_utf8(suggested);
    std::ranges::replace_if(code_points, is_refused_character, U'_');
    const auto name = trimmed(code_points);
    if (name.empty()) {
        return std::string(fallback_name);
    }
    auto result = shortened(name);
    if (is_device_name(result)) {
        result.insert(result.begin(), U'_');
        result = shortened(result);
    }
    return unicode::encode_utf8(result);
}

std::string numbered_name(std::string_view name, unsigned number) {
    const auto dot = extension_start(name);
    const auto stem = name.substr(0, dot);
    const auto extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
    return std::string(stem) + " (" + std::to_string(number) + ")" + std::string(extension);
}

std::filesystem::path utf8_path(std::string_view text) {
    std::u8string units;
    units.reserve(text.size());
    for (const char unit : text) {
        units.push_back(static_cast<char8_t>(unit));
    }
    return std::filesystem::path(units);
}

std::string utf8_text(const std::filesystem::path& path) {
    const auto units = path.u8string();
    std::string text;
    text.reserve(units.size());
    for (const char8_t unit : units) {
        text.push_back(static_cast<char>(unit));
    }
    return text;
}

bool exists_on_disk(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}

Result<void> make_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return fail("could not make the download folder " + utf8_text(folder) + ": " +
                    error.message());
    }
    return {};
}

void remove_file(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
}

Result<DownloadPlan> plan_download(const std::filesystem::path& folder, std::string_view suggested,
                                   const Exists& exists) {
    const auto name = safe_file_name(suggested);
    for (unsigned number = 0; number <= most_numbers; ++number) {
        const auto candidate = number == 0 ? name : numbered_name(name, number);
        DownloadPlan plan{folder / utf8_path(candidate + std::string(temporary_ending)),
                          folder / utf8_path(candidate), name, number};
        if (!exists(plan.destination) && !exists(plan.temporary)) {
            return plan;
        }
    }
    return fail("the download folder " + utf8_text(folder) + " already holds " +
                std::to_string(most_numbers + 1) + " files named like " + name);
}

Result<std::filesystem::path> move_into_place(const DownloadPlan& plan) {
    const auto folder = plan.destination.parent_path();
    for (unsigned number = plan.number; number <= most_numbers; ++number) {
        auto destination = number == plan.number
                               ? plan.destination
                               : folder / utf8_path(numbered_name(plan.name, number));
        // A second name for the file is made only where no file is: the one step that never
        // replaces anything. A folder whose file system has no such names (FAT) is given the
        // rename, after a look that leaves only a moment for a file to appear.
        std::error_code error;
        std::filesystem::create_hard_link(plan.temporary, destination, error);
        if (!error) {
            std::filesystem::remove(plan.temporary, error);
            return destination;
        }
        if (error == std::errc::file_exists) {
            continue;
        }
        if (exists_on_disk(destination)) {
            continue;
        }
        std::filesystem::rename(plan.temporary, destination, error);
        if (error) {
            return std::unexpected(move_error(plan, destination, error));
        }
        return destination;
    }
    return fail("the download folder " + utf8_text(folder) + " already holds " +
                std::to_string(most_numbers + 1) + " files named like " + plan.name);
}

} // namespace shell::download
