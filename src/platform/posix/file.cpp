#include "src/platform/file.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace tarnwick::platform {
namespace {

constexpr std::size_t random_part_length = 6;
constexpr std::string_view random_alphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// How many names to try when each one is taken by another file; with 62^6 names a clash
// already needs another writer in the same folder.
constexpr int name_attempts = 100;

std::string describe(std::string_view what, const std::filesystem::path& path, int error) {
    return std::string(what) + " " + path.string() + ": " + std::generic_category().message(error);
}

std::string random_part() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, random_alphabet.size() - 1);
    std::string part(random_part_length, ' ');
    for (auto& character : part) {
        character = random_alphabet[pick(generator)];
    }
    return part;
}

bool is_temporary_name(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() != prefix.size() + random_part_length) {
        return false;
    }
    return name.substr(prefix.size()).find_first_not_of(random_alphabet) == std::string_view::npos;
}

// Temporary files of this file that a process which died while saving left behind. They are
// never renamed over the file, so removing them loses nothing.
void remove_stale_temporaries(const std::filesystem::path& folder, std::string_view prefix) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto name = entry->path().filename().string();
        if (is_temporary_name(name, prefix)) {
            ::unlink(entry->path().c_str());
        }
    }
}

// The temporary file while it is being written: closed and removed unless it was renamed.
class TemporaryFile {
public:
    TemporaryFile(std::filesystem::path path, int descriptor)
        : m_path(std::move(path)), m_descriptor(descriptor) {}
    TemporaryFile(TemporaryFile&& other) noexcept
        : m_path(std::move(other.m_path)), m_descriptor(std::exchange(other.m_descriptor, -1)),
          m_renamed(std::exchange(other.m_renamed, true)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile() {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        if (!m_renamed) {
            ::unlink(m_path.c_str());
        }
    }

    const std::filesystem::path& path() const { return m_path; }
    int descriptor() const { return m_descriptor; }
    // Closes the file and reports the error that the system may only give at this point.
    int close() {
        const int result = ::close(std::exchange(m_descriptor, -1));
        return result == 0 ? 0 : errno;
    }
    void renamed() { m_renamed = true; }

private:
    std::filesystem::path m_path;
    int m_descriptor;
    bool m_renamed = false;
};

std::expected<TemporaryFile, std::string> create_temporary(const std::filesystem::path& folder,
                                                           const std::string& prefix) {
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        auto candidate = folder / (prefix + random_part());
        // O_EXCL makes the name ours alone and, with O_NOFOLLOW, refuses a link planted there.
        const int descriptor =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (descriptor >= 0) {
            return TemporaryFile(std::move(candidate), descriptor);
        }
        if (errno != EEXIST) {
            return std::unexpected(describe("cannot create a temporary file in", folder, errno));
        }
    }
    return std::unexpected(describe("cannot create a temporary file in", folder, EEXIST));
}

int write_all(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto chunk =
            std::min(bytes.size(), static_cast<std::size_t>(std::numeric_limits<ssize_t>::max()));
        const ssize_t written = ::write(descriptor, bytes.data(), chunk);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (written == 0) {
            // A regular file only takes nothing when it can take no more.
            return ENOSPC;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int flush(int descriptor) {
    while (::fsync(descriptor) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

} // namespace

std::string temporary_file_prefix(const std::filesystem::path& path) {
    auto name = path.filename().string();
    if (!name.starts_with('.')) {
        name.insert(0, 1, '.');
    }
    return name + ".tmp-";
}

std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& path,
                                                         std::string_view bytes) {
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const auto prefix = temporary_file_prefix(path);
    remove_stale_temporaries(folder, prefix);

    auto temporary = create_temporary(folder, prefix);
    if (!temporary) {
        return std::unexpected(std::move(temporary.error()));
    }
    struct stat old_file {};
    if (::stat(path.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) {
        // The replacement keeps the permissions the user gave the file; failing that, it keeps
        // the usual ones, which is no reason to give up the save.
        ::fchmod(temporary->descriptor(), old_file.st_mode & 07777);
    }
    if (const int error = write_all(temporary->descriptor(), bytes); error != 0) {
        return std::unexpected(describe("cannot write", temporary->path(), error));
    }
    if (const int error = flush(temporary->descriptor()); error != 0) {
        return std::unexpected(describe("cannot flush", temporary->path(), error));
    }
    if (const int error = temporary->close(); error != 0) {
        return std::unexpected(describe("cannot close", temporary->path(), error));
    }
    if (::rename(temporary->path().c_str(), path.c_str()) != 0) {
        return std::unexpected(describe("cannot rename the temporary file over", path, errno));
    }
    temporary->renamed();

    // The rename is only lasting once the folder that records it is on disk.
    const int folder_descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_descriptor < 0) {
        return std::unexpected(
            describe("replaced the file but cannot open its folder", folder, errno));
    }
    const int error = flush(folder_descriptor);
    ::close(folder_descriptor);
    // Some file systems cannot flush a folder (EINVAL); they order the rename themselves.
    if (error != 0 && error != EINVAL) {
        return std::unexpected(
            describe("replaced the file but cannot flush its folder", folder, error));
    }
    return {};
}

} // namespace tarnwick::platform
