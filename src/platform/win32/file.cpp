#include "src/platform/file.h"

#include "src/platform/temporary_files.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <windows.h>

namespace tarnwick::platform {
namespace {

// How many names to try when each one is taken by another file; with 62^6 names a clash
// already needs another writer in the same folder.
constexpr int name_attempts = 100;
// WriteFile takes a 32-bit count; larger texts go in pieces of this size.
constexpr std::size_t largest_write = std::size_t{1} << 30;

std::string utf8(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return {text.begin(), text.end()};
}

std::string describe(std::string_view what, const std::filesystem::path& path, DWORD error) {
    return std::string(what) + " " + utf8(path) + ": " +
           std::system_category().message(static_cast<int>(error));
}

// The temporary file while it is being written: closed and deleted unless it was moved.
class TemporaryFile {
public:
    TemporaryFile(std::filesystem::path path, HANDLE handle)
        : m_path(std::move(path)), m_handle(handle) {}
    TemporaryFile(TemporaryFile&& other) noexcept
        : m_path(std::move(other.m_path)),
          m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE)),
          m_moved(std::exchange(other.m_moved, true)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile() {
        if (m_handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_handle);
        }
        if (!m_moved) {
            ::DeleteFileW(m_path.c_str());
        }
    }

    const std::filesystem::path& path() const { return m_path; }
    HANDLE handle() const { return m_handle; }
    // Closes the file; the error, if the system reports one, or 0.
    DWORD close() {
        return ::CloseHandle(std::exchange(m_handle, INVALID_HANDLE_VALUE)) ? 0 : ::GetLastError();
    }
    void moved() { m_moved = true; }

private:
    std::filesystem::path m_path;
    HANDLE m_handle;
    bool m_moved = false;
};

shell::Result<TemporaryFile> create_temporary(const std::filesystem::path& path,
                                              const std::filesystem::path& folder) {
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        auto candidate = temporary_file_name(path);
        // CREATE_NEW makes the name ours alone; no other process may open it while we write.
        const HANDLE handle = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            return TemporaryFile(std::move(candidate), handle);
        }
        if (const DWORD error = ::GetLastError(); error != ERROR_FILE_EXISTS) {
            return shell::fail(describe("cannot create a temporary file in", folder, error));
        }
    }
    return shell::fail(describe("cannot create a temporary file in", folder, ERROR_FILE_EXISTS));
}

DWORD write_all(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min(bytes.size(), largest_write));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
            return ::GetLastError();
        }
        if (written == 0) {
            // A file only takes nothing when it can take no more.
            return ERROR_DISK_FULL;
        }
        bytes.remove_prefix(written);
    }
    return 0;
}

} // namespace

shell::Result<void> replace_file_atomically(const std::filesystem::path& path,
                                            std::string_view bytes) {
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    remove_stale_temporary_files(path);

    auto temporary = SHELL_TRY(create_temporary(path, folder));
    if (const DWORD error = write_all(temporary.handle(), bytes); error != 0) {
        return shell::fail(describe("cannot write", temporary.path(), error));
    }
    if (!::FlushFileBuffers(temporary.handle())) {
        return shell::fail(describe("cannot flush", temporary.path(), ::GetLastError()));
    }
    if (const DWORD error = temporary.close(); error != 0) {
        return shell::fail(describe("cannot close", temporary.path(), error));
    }
    // MOVEFILE_WRITE_THROUGH returns only once the move is on disk, which on Windows takes
    // the place of flushing the folder.
    if (!::MoveFileExW(temporary.path().c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return shell::fail(describe("cannot move the temporary file over", path, ::GetLastError()));
    }
    temporary.moved();
    return {};
}

} // namespace tarnwick::platform
