#include "src/platform/file.h"

#include "src/platform/temporary_files.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace tarnwick::platform {
namespace {

// How many names to try when each one is taken by another file; with 62^6 names a clash
// already needs another writer in the same folder.
constexpr int name_attempts = 100;

std::string describe(std::string_view what, const std::filesystem::path& path, int error) {
    return std::string(what) + " " + path.string() + ": " + std::generic_category().message(error);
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

shell::Result<TemporaryFile> create_temporary(const std::filesystem::path& path,
                                              const std::filesystem::path& folder) {
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        auto candidate = temporary_file_name(path);
        // O_EXCL makes the name ours alone and, with O_NOFOLLOW, refuses a link planted there.
        const int descriptor =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (descriptor >= 0) {
            return TemporaryFile(std::move(candidate), descriptor);
        }
        if (errno != EEXIST) {
            return shell::fail(describe("cannot create a temporary file in", folder, errno));
        }
    }
    return shell::fail(describe("cannot create a temporary file in", folder, EEXIST));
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

shell::Result<void> replace_file_atomically(const std::filesystem::path& path,
                                            std::string_view bytes) {
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    remove_stale_temporary_files(path);

    auto temporary = SHELL_TRY(create_temporary(path, folder));
    struct stat old_file {};
    if (::stat(path.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) {
        // The replacement keeps the permissions the user gave the file; failing that, it keeps
        // the usual ones, which is no reason to give up the save.
        ::fchmod(temporary.descriptor(), old_file.st_mode & 07777);
    }
    if (const int error = write_all(temporary.descriptor(), bytes); error != 0) {
        return shell::fail(describe("cannot write", temporary.path(), error));
    }
    if (const int error = flush(temporary.descriptor()); error != 0) {
        return shell::fail(describe("cannot flush", temporary.path(), error));
    }
    if (const int error = temporary.close(); error != 0) {
        return shell::fail(describe("cannot close", temporary.path(), error));
    }
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
        return shell::fail(describe("cannot rename the temporary file over", path, errno));
    }
    temporary.renamed();

    // The rename is only lasting once the folder that records it is on disk.
    const int folder_descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_descriptor < 0) {
        return shell::fail(describe("replaced the file but cannot open its folder", folder, errno));
    }
    const int error = flush(folder_descriptor);
    ::close(folder_descriptor);
    // Some file systems cannot flush a folder (EINVAL); they order the rename themselves.
    if (error != 0 && error != EINVAL) {
        return shell::fail(
            describe("replaced the file but cannot flush its folder", folder, error));
    }
    return {};
}

} // namespace tarnwick::platform
