// Atomic file replacement on Windows, run under Wine (or on Windows).

#include "src/platform/file.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>

namespace tarnwick::platform {
namespace {

// A fresh folder under the system's temporary folder, removed with its contents.
class Folder {
public:
    // The random number makes it unlikely that two runs share a folder.
    Folder() {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() /
                 ("tarnwick-file-test-" + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        // The overload with an error code does not throw for file system errors, which a
        // destructor must not let out. A folder that cannot be removed stays behind.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Binary mode keeps Windows from turning "\n" into "\r\n". The stream is a temporary, so it is
// flushed and closed before the function returns.
void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    // An empty file yields an empty string, and so does one that cannot be opened.
    bytes << file.rdbuf();
    return bytes.str();
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(ReplaceFileAtomically, WritesTheNewBytesAndRemovesStaleTemporaryFiles) {
    const Folder folder;
    const auto path = folder.path() / ".window-state.json";
    // The first save creates the file, so the later one has an existing target to replace.
    ASSERT_TRUE(replace_file_atomically(path, "{}").has_value());
    EXPECT_EQ(read(path), "{}");

    // The six-character suffix marks a leftover that the next save removes; "toolong" has seven,
    // so that file has to stay.
    write(folder.path() / ".window-state.json.tmp-abc123", "{\"cut");
    write(folder.path() / ".window-state.json.tmp-toolong", "kept");
    const std::string large(3 * 1024 * 1024, 'x');
    const auto replaced = replace_file_atomically(path, large);
    ASSERT_TRUE(replaced.has_value()) << replaced.error().message;
    EXPECT_EQ(read(path), large);
    EXPECT_EQ(names_in(folder.path()),
              (std::set<std::string>{".window-state.json", ".window-state.json.tmp-toolong"}));
}

TEST(ReplaceFileAtomically, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    const Folder folder;
    // The target is a folder, so the move over it fails after the bytes were written.
    std::filesystem::create_directories(folder.path() / ".window-state.json" / "inside");
    const auto result = replace_file_atomically(folder.path() / ".window-state.json", "{}");
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message.starts_with("cannot move the temporary file over "))
        << result.error().message;
    // Shows two things at once: the target folder is still there, and the temporary file written
    // before the failed move is gone.
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{".window-state.json"});

    const auto missing = folder.path() / "missing";
    // Here the save fails at its first step, since the temporary file would go into the missing
    // parent, which is not created on the way.
    const auto no_folder = replace_file_atomically(missing / ".window-state.json", "{}");
    ASSERT_FALSE(no_folder.has_value());
    EXPECT_TRUE(no_folder.error().message.starts_with("cannot create a temporary file in "))
        << no_folder.error().message;
    EXPECT_FALSE(std::filesystem::exists(missing));
}

} // namespace
} // namespace tarnwick::platform
