#include "src/platform/temporary_files.h"

#include "src/platform/file.h"

#include <random>
#include <system_error>

namespace tarnwick::platform {
namespace {

constexpr std::size_t random_part_length = 6;
constexpr std::string_view random_alphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

bool is_temporary_name(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() != prefix.size() + random_part_length) {
        return false;
    }
    return name.substr(prefix.size()).find_first_not_of(random_alphabet) == std::string_view::npos;
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

} // namespace

std::string temporary_file_prefix(const std::filesystem::path& path) {
    auto name = path.filename().string();
    if (!name.starts_with('.')) {
        name.insert(0, 1, '.');
    }
    return name + ".tmp-";
}

std::filesystem::path temporary_file_name(const std::filesystem::path& path) {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, random_alphabet.size() - 1);
    std::string name = temporary_file_prefix(path);
    for (std::size_t index = 0; index < random_part_length; ++index) {
        name += random_alphabet[pick(generator)];
    }
    return folder_of(path) / name;
}

void remove_stale_temporary_files(const std::filesystem::path& path) {
    const auto prefix = temporary_file_prefix(path);
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder_of(path), error), end;
         !error && entry != end; entry.increment(error)) {
        if (is_temporary_name(entry->path().filename().string(), prefix)) {
            std::error_code ignored;
            std::filesystem::remove(entry->path(), ignored);
        }
    }
}

} // namespace tarnwick::platform
