#include "src/platform/process.h"
#include "tests/support/process_runner.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tarnwick::platform {
namespace {

using testing::Executable;
using testing::TemporaryFolder;
using testing::write_file;

// Folders that each hold an executable "launcher", and one that holds a file of that name
// which is not executable.
class FindProgram : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto* name : {"exe", "path1", "path2", "cwd"}) {
            write_file(root.path() / name / "launcher", "#!/bin/sh\n", Executable::Yes);
        }
        write_file(root.path() / "plain" / "launcher", "not a program\n");
        std::filesystem::create_directories(root.path() / "empty");
    }
    std::filesystem::path folder(const char* name) const { return root.path() / name; }
    std::string path_of(std::initializer_list<std::string> entries) const {
        std::string value;
        for (const auto& entry : entries) {
            value += (value.empty() ? "" : ":") + entry;
        }
        return value;
    }

    TemporaryFolder root;
};

TEST_F(FindProgram, TheExecutablesFolderComesBeforePath) {
    const auto found = find_program("launcher", folder("exe"), path_of({folder("path1")}));
    EXPECT_EQ(found, folder("exe") / "launcher");
}

TEST_F(FindProgram, PathIsSearchedInOrderWhenTheExecutablesFolderHasNone) {
    const auto found =
        find_program("launcher", folder("empty"),
                     path_of({folder("empty"), folder("plain"), folder("path2"), folder("path1")}));
    EXPECT_EQ(found, folder("path2") / "launcher");
}

TEST_F(FindProgram, TheCurrentFolderIsNeverSearched) {
    // Run from a folder that holds the program, with PATH entries that name the current
    // folder in every way PATH can (empty entries, ".", a relative name).
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(root.path());
    const auto found =
        find_program("launcher", std::nullopt, "::.:cwd:./cwd:" + folder("empty").string());
    const auto relative_first = find_program("launcher", std::filesystem::path("cwd"), "");
    std::filesystem::current_path(previous);

    EXPECT_EQ(found, std::nullopt);
    EXPECT_EQ(relative_first, std::nullopt);
}

TEST_F(FindProgram, NotFoundIsNothing) {
    EXPECT_EQ(find_program("launcher", folder("empty"), ""), std::nullopt);
    EXPECT_EQ(find_program("launcher", std::nullopt, path_of({folder("plain")})), std::nullopt);
    EXPECT_EQ(find_program("other", folder("exe"), path_of({folder("path1")})), std::nullopt);
}

TEST(RunProgram, PassesEachArgumentAsItIsAndReturnsTheExitStatus) {
    TemporaryFolder root;
    const auto log = root.path() / "arguments";
    const auto program = root.path() / "record";
    write_file(program,
               "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" + log.string() +
                   "'; done\nexit 3\n",
               Executable::Yes);
    const std::string_view arguments[] = {"--user", "two words", "$(touch x)", "'q'"};
    EXPECT_EQ(run_program(program, arguments), 3);
    EXPECT_EQ(testing::read_file(log), "[--user]\n[two words]\n[$(touch x)]\n['q']\n");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "x"));
}

TEST(RunProgram, AProgramThatCannotStartIsNothing) {
    TemporaryFolder root;
    EXPECT_EQ(run_program(root.path() / "missing", {}), std::nullopt);
}

TEST(ExecutableFolder, IsTheFolderOfTheRunningTest) {
    // program_invocation_short_name is the name this test program was started under.
    const auto folder = executable_folder();
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
    EXPECT_TRUE(std::filesystem::exists(*folder / program_invocation_short_name));
}

} // namespace
} // namespace tarnwick::platform
