/*
 * Checks how a program is found and run on POSIX. absolute_search_folders turns a PATH value into
 * a list of folders, find_program takes the first folder in such a list with an executable file of
 * the name, and run_and_wait starts a program and gives its exit status. The FindProgram tests
 * share a folder layout that is built anew for each of them.
 */
#include "src/platform/process.h"
#include "tests/support/process_runner.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace tarnwick::platform {
namespace {

using testing::Executable;
using testing::TemporaryFolder;
using testing::write_file;

// Folders that each hold an executable "launcher", and one that holds a file of that name
// which is not executable.
class FindProgram : public ::testing::Test {
protected:
    // Each launcher is alike apart from its folder, so the path that find_program returns is what
    // tells which one was chosen.
    void SetUp() override {
        for (const auto* name : {"exe", "path1", "path2", "cwd"}) {
            write_file(root.path() / name / "launcher", "#!/bin/sh\n", Executable::Yes);
        }
        write_file(root.path() / "plain" / "launcher", "not a program\n");
        std::filesystem::create_directories(root.path() / "empty");
    }
    std::filesystem::path folder(const char* name) const { return root.path() / name; }

    TemporaryFolder root;
};

TEST_F(FindProgram, TheFoldersAreSearchedInOrder) {
    const std::filesystem::path in_order[] = {folder("exe"), folder("path1")};
    EXPECT_EQ(find_program("launcher", in_order), folder("exe") / "launcher");

    // "empty" has no launcher and the one in "plain" is not executable, so the search passes both.
    // path2 stands before path1 to show that the list's order decides, not the names.
    const std::filesystem::path skipping[] = {folder("empty"), folder("plain"), folder("path2"),
                                              folder("path1")};
    EXPECT_EQ(find_program("launcher", skipping), folder("path2") / "launcher");
}

TEST_F(FindProgram, TheCurrentFolderIsNeverSearched) {
    // Run from a folder that holds the program, with PATH entries that name the current
    // folder in every way PATH can (empty entries, ".", a relative name).
    const auto previous = std::filesystem::current_path();
    // From root, "cwd" leads to an executable launcher, so a search that took relative names would
    // find it. The current folder belongs to the whole process and is put back before the checks.
    std::filesystem::current_path(root.path());
    const auto from_path = find_program(
        "launcher", absolute_search_folders("::.:cwd:./cwd:" + folder("empty").string()));
    // Handed over without absolute_search_folders, to show that find_program itself refuses
    // relative folders.
    const std::filesystem::path relative[] = {"cwd", "."};
    const auto from_relative = find_program("launcher", relative);
    std::filesystem::current_path(previous);

    EXPECT_EQ(from_path, std::nullopt);
    EXPECT_EQ(from_relative, std::nullopt);
}

TEST_F(FindProgram, NotFoundIsNothing) {
    const std::filesystem::path empty[] = {folder("empty")};
    const std::filesystem::path plain[] = {folder("plain")};
    const std::filesystem::path others[] = {folder("exe"), folder("path1")};
    EXPECT_EQ(find_program("launcher", empty), std::nullopt);
    EXPECT_EQ(find_program("launcher", plain), std::nullopt);
    EXPECT_EQ(find_program("other", others), std::nullopt);
    EXPECT_EQ(find_program("launcher", {}), std::nullopt);
}

TEST(AbsoluteSearchFolders, KeepsTheAbsoluteEntriesInTheirOrder) {
    struct Case {
        std::string_view path;
        std::vector<std::filesystem::path> expected;
    };
    // A repeated folder stays repeated, and spaces within an entry are kept. "~" is not expanded,
    // so "~/bin" counts as relative and is skipped.
    const Case cases[] = {
        {"", {}},
        {"/usr/bin", {"/usr/bin"}},
        {"/b:/a:/b", {"/b", "/a", "/b"}},
        {"::.:bin:./bin:/usr/bin:", {"/usr/bin"}},
        {"~/bin:/opt/x y/bin", {"/opt/x y/bin"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.path));
        EXPECT_EQ(absolute_search_folders(test.path), test.expected);
    }
}

TEST(RunProgram, PassesEachArgumentAsItIsAndReturnsTheExitStatus) {
    TemporaryFolder root;
    const auto log = root.path() / "arguments";
    const auto program = root.path() / "record";
    // The script logs each argument in brackets on a line of its own, so a split or joined
    // argument would show. Its exit status 3 can be mistaken neither for success nor for a failed
    // start.
    write_file(program,
               "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" + log.string() +
                   "'; done\nexit 3\n",
               Executable::Yes);
    // A shell in between would split "two words", run the touch command and strip the quotes from
    // 'q'.
    const std::string_view arguments[] = {"--user", "two words", "$(touch x)", "'q'"};
    EXPECT_EQ(run_and_wait(program, arguments), 3);
    EXPECT_EQ(testing::read_file(log), "[--user]\n[two words]\n[$(touch x)]\n['q']\n");
    // A touch run by mistake would leave "x" in the current folder, which the child inherits.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "x"));
}

TEST(RunProgram, AProgramThatCannotStartIsNothing) {
    TemporaryFolder root;
    // A failed start gives nullopt, which stays distinct from any exit status a program can
    // return.
    EXPECT_EQ(run_and_wait(root.path() / "missing", {}), std::nullopt);
}

TEST(ExecutableFolder, IsTheFolderOfTheRunningTest) {
    // program_invocation_short_name is the name this test program was started under.
    const auto folder = executable_folder();
    // Stops the test here if there is no folder, since the lines below dereference it.
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
    EXPECT_TRUE(std::filesystem::exists(*folder / program_invocation_short_name));
}

} // namespace
} // namespace tarnwick::platform
