/*
 * Checks replace_file_atomically on POSIX through what it leaves on disk and the error it reports.
 * Each test works in a temporary folder of its own, and most list that folder with names_in so
 * that a leftover temporary file shows up. The failure table goes through replace_in_child,
 * because its limits and dropped rights would otherwise stay with the whole test process: the
 * child applies the setup, saves, and sends the outcome back through a pipe. The other tests call
 * the function directly.
 */
#include "src/platform/file.h"
#include "tests/support/file_permissions.h"
#include "tests/support/process_runner.h"
#include "tests/support/result_matchers.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwick::platform {
namespace {

using test_support::ErrorIs;
using test_support::IsOk;
using testing::obey_file_permissions;
using testing::read_file;
using testing::TemporaryFolder;
using testing::write_file;

// Differs from each replacement written over it, so a file that was not replaced cannot pass for
// one that was.
const std::string old_bytes = "{\n  \"old\": true\n}";

// A set makes the comparison independent of the order in which the system lists the folder.
// Subfolders count as names too, but their contents are not walked.
std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Runs the replacement in a child process that `prepare` sets up first (limits and
// capabilities are the child's alone), and returns what it returned.
std::expected<void, std::string> replace_in_child(const std::function<void()>& prepare,
                                                  const std::filesystem::path& path,
                                                  std::string_view bytes) {
    // channel[0] is the read end and channel[1] the write end. The child works on its own copy of
    // memory, so its result can reach the parent only as bytes.
    std::array<int, 2> channel{};
    if (::pipe(channel.data()) != 0) {
        ADD_FAILURE() << "pipe failed";
        return std::unexpected("no pipe");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // Runs after the fork and before the save: earlier it would limit the test process, later
        // it would not affect the save.
        prepare();
        const auto result = replace_file_atomically(path, bytes);
        // The report is either "done" or "error: " followed by the message; the parent takes it
        // apart by that prefix.
        const std::string report = result ? "done" : "error: " + result.error().message;
        const auto written = ::write(channel[1], report.data(), report.size());
        // _Exit ends the child without destructors or exit handlers. Returning instead would let a
        // second process carry on with the test run. Status 4 marks a report that did not fit into
        // the pipe whole.
        std::_Exit(written == static_cast<ssize_t>(report.size()) ? 0 : 4);
    }
    ::close(channel[1]);
    std::string report;
    std::array<char, 512> buffer{};
    // Reads until end of file, which comes only when no write end is open, hence the parent
    // closing its own copy first. Draining the pipe before waitpid also means the child cannot
    // block on a full one.
    for (ssize_t got = 0; (got = ::read(channel[0], buffer.data(), buffer.size())) > 0;) {
        report.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    if (report == "done") {
        return {};
    }
    // "error: " is 7 characters, so "error: cannot write" becomes "cannot write". A child that
    // ended before writing gives an empty report and so "no report".
    return std::unexpected(report.starts_with("error: ") ? report.substr(7) : "no report");
}

TEST(ReplaceFileAtomically, WritesTheNewBytesAndLeavesNoTemporaryFile) {
    const TemporaryFolder folder;
    const auto path = folder.path() / ".state.json";

    // A new file, then a replacement of it by something larger than one write usually takes.
    ASSERT_THAT(replace_file_atomically(path, old_bytes), IsOk());
    EXPECT_EQ(read_file(path), old_bytes);
    // The odd 17 bytes keep the size off any block boundary, and the different last byte shows
    // that the tail arrived in its place.
    std::string large(3 * 1024 * 1024 + 17, 'x');
    large.back() = '}';
    ASSERT_THAT(replace_file_atomically(path, large), IsOk());
    EXPECT_EQ(read_file(path), large);
    // Empty input is a valid replacement: the file stays and becomes empty.
    ASSERT_THAT(replace_file_atomically(path, ""), IsOk());
    EXPECT_EQ(read_file(path), "");
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{".state.json"});
}

TEST(ReplaceFileAtomically, ANewFileGetsTheUsualModeAndAnOldOneKeepsItsOwn) {
    const TemporaryFolder folder;
    const auto fresh = folder.path() / "fresh.json";
    const auto kept = folder.path() / "kept.json";
    write_file(kept, old_bytes);
    // 0600 is not what a new file gets under the mask below, so a kept mode can be told from a
    // fresh one.
    ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);

    // The mask belongs to the whole process and decides a new file's mode: 0666 without the bits
    // of 022 is 0644. It is fixed for the two saves and then put back.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(replace_file_atomically(fresh, "{}").has_value());
    ASSERT_TRUE(replace_file_atomically(kept, "{}").has_value());
    ::umask(mask);

    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    // 07777 keeps the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(info.st_mode & 07777, 0644U);
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600U);
}

TEST(ReplaceFileAtomically, StaleTemporaryFilesOfTheFileAreRemovedAtTheNextSave) {
    const TemporaryFolder folder;
    const auto path = folder.path() / ".state.json";
    write_file(path, old_bytes);
    // Near misses that have to survive: a suffix of seven characters, one of six with an
    // underscore, another file's prefix, and a name without the leading dot.
    const std::set<std::string> others{".state.json.tmp-toolong", ".state.json.tmp-ab_123",
                                       ".other.json.tmp-abc123", "state.json.tmp-abc123"};
    for (const auto& name : others) {
        write_file(folder.path() / name, "other");
    }
    // Six letters or digits after the prefix mark a stale file, whether it holds half a save or
    // nothing.
    write_file(folder.path() / ".state.json.tmp-abc123", "{\"cut");
    write_file(folder.path() / ".state.json.tmp-XYZ789", "");
    EXPECT_EQ(temporary_file_prefix(path), ".state.json.tmp-");
    // The prefix gains a dot only when the file's name does not start with one already.
    EXPECT_EQ(temporary_file_prefix(folder.path() / "plain.json"), ".plain.json.tmp-");

    ASSERT_TRUE(replace_file_atomically(path, "{}").has_value());

    auto expected = others;
    expected.insert(".state.json");
    EXPECT_EQ(names_in(folder.path()), expected);
    EXPECT_EQ(read_file(path), "{}");
}

// Each way the save can fail leaves the old file as it was and no temporary file behind.
TEST(ReplaceFileAtomically, AFailedSaveLeavesTheOldFileUntouched) {
    const TemporaryFolder root;
    // Four times the 1024 bytes that the file-size-limit case allows, so that save cannot fit.
    const std::string new_bytes(4096, 'n');
    struct Case {
        std::string name;
        // Runs in the test process before the fork, while in_child runs in the child just before
        // the save.
        std::function<void(const std::filesystem::path& folder)> arrange;
        std::function<void()> in_child;
        // What the error says, before and after the name of the temporary file when it has one.
        std::string error_start;
        std::string error_end;
    };
    const auto folder_of = [&](const std::string& name) { return root.path() / name; };
    const std::vector<Case> cases{
        {"read-only-folder",
         [](const std::filesystem::path& folder) { ::chmod(folder.c_str(), 0555); },
         obey_file_permissions,
         "cannot create a temporary file in " + folder_of("read-only-folder").string() +
             ": Permission denied",
         ""},
        {"file-size-limit", [](const std::filesystem::path&) {},
         [] {
             // The limit cuts the first write short and fails the next one; without the
             // signal ignored the system would end the process instead.
             std::signal(SIGXFSZ, SIG_IGN);
             // Soft and hard limit are both 1024 bytes, set in the child alone.
             const rlimit limit{1024, 1024};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         },
         "cannot write " + (folder_of("file-size-limit") / ".state.json.tmp-").string(),
         ": File too large"},
        {"target-is-a-folder",
         [](const std::filesystem::path& folder) {
             // A folder takes the place of the old file, so writing the temporary file works and
             // only the rename over the target fails.
             std::filesystem::remove(folder / ".state.json");
             write_file(folder / ".state.json" / "inside", old_bytes);
         },
         [] {},
         "cannot rename the temporary file over " +
             (folder_of("target-is-a-folder") / ".state.json").string() + ": Is a directory",
         ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto folder = folder_of(test.name);
        write_file(folder / ".state.json", old_bytes);
        test.arrange(folder);
        // Listed after arrange, so that the comparison below covers only what the save itself did.
        const auto before = names_in(folder);

        const auto result = replace_in_child(test.in_child, folder / ".state.json", new_bytes);

        ::chmod(folder.c_str(), 0755);
        ASSERT_FALSE(result.has_value());
        if (test.error_end.empty()) {
            EXPECT_EQ(result.error(), test.error_start);
        } else {
            // The name of the temporary file ends in six characters that change with each run,
            // such as "abc123". The start and end are compared as text and the size accounts for
            // those six, so nothing else can stand between them.
            EXPECT_TRUE(result.error().starts_with(test.error_start) &&
                        result.error().ends_with(test.error_end) &&
                        result.error().size() ==
                            test.error_start.size() + 6 + test.error_end.size())
                << result.error();
        }
        EXPECT_EQ(names_in(folder), before);
        // In the target-is-a-folder case there is no old file to read; the names compared above
        // cover it.
        if (std::filesystem::is_regular_file(folder / ".state.json")) {
            EXPECT_EQ(read_file(folder / ".state.json"), old_bytes);
        }
    }
}

TEST(ReplaceFileAtomically, AMissingFolderIsAnErrorAndIsNotCreated) {
    const TemporaryFolder root;
    const auto folder = root.path() / "missing";
    const auto result = replace_file_atomically(folder / ".state.json", old_bytes);
    // The message names the parent folder, not the file, since creating the temporary file there
    // is the step that fails.
    EXPECT_THAT(result, ErrorIs("cannot create a temporary file in " + folder.string() +
                                ": No such file or directory"));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(names_in(root.path()), std::set<std::string>{});
}

} // namespace
} // namespace tarnwick::platform
