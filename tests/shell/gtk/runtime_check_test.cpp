/*
 * Checks how the backend judges its surroundings before it starts: whether WebKitGTK's helper
 * programs can be run, whether a GPU render node exists, and how a display that cannot be opened
 * is described. Most tests build a temporary folder with just the files a case needs and pass its
 * path to the function, so the result does not depend on the machine. The exception is the test of
 * the installed runtime, which looks at the real folder.
 */
#include "shell/gtk/runtime_check.h"
#include "tests/support/process_runner.h"
#include "tests/support/result_matchers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace shell::gtk {
namespace {

using tarnwick::testing::Executable;
using tarnwick::testing::TemporaryFolder;
using tarnwick::testing::write_file;
using test_support::ErrorIs;
using test_support::IsOk;

TEST(WebRuntimeCheck, AcceptsAFolderWithBothHelperPrograms) {
    const TemporaryFolder folder;
    write_file(folder.path() / "WebKitWebProcess", "#!/bin/sh\n", Executable::Yes);
    write_file(folder.path() / "WebKitNetworkProcess", "#!/bin/sh\n", Executable::Yes);
    EXPECT_THAT(check_web_runtime(folder.path()), IsOk());
}

TEST(WebRuntimeCheck, NamesTheFirstHelperThatCannotBeRun) {
    struct Case {
        const char* name;
        bool web_process;
        bool network_process;
        // Matters only in rows where web_process is true; in the others the file is not written
        // and the flag is ignored.
        bool web_process_executable;
        const char* culprit;
        const char* problem;
    };
    // The first row fixes the order of the check: with both helpers missing, the web process is
    // the one named.
    const Case cases[] = {
        {"empty folder", false, false, true, "WebKitWebProcess", "is missing"},
        {"no network process", true, false, true, "WebKitNetworkProcess", "is missing"},
        {"no web process", false, true, true, "WebKitWebProcess", "is missing"},
        {"web process not executable", true, true, false, "WebKitWebProcess", "is not executable"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new folder for each row, so that no helper from the row before is found.
        const TemporaryFolder folder;
        if (test.web_process) {
            write_file(folder.path() / "WebKitWebProcess", "#!/bin/sh\n",
                       test.web_process_executable ? Executable::Yes : Executable::No);
        }
        if (test.network_process) {
            write_file(folder.path() / "WebKitNetworkProcess", "#!/bin/sh\n", Executable::Yes);
        }
        EXPECT_THAT(check_web_runtime(folder.path()),
                    ErrorIs("the WebKitGTK runtime is not installed: " +
                            (folder.path() / test.culprit).string() + " " + test.problem));
    }
}

TEST(WebRuntimeCheck, AFolderNamedLikeAHelperIsNotAProgram) {
    const TemporaryFolder folder;
    // The name exists, so the expected problem is "is not executable" and not "is missing".
    // Folders usually carry the execute permission, so testing that bit alone would accept this
    // one.
    std::filesystem::create_directory(folder.path() / "WebKitWebProcess");
    write_file(folder.path() / "WebKitNetworkProcess", "#!/bin/sh\n", Executable::Yes);
    EXPECT_THAT(check_web_runtime(folder.path()),
                ErrorIs("the WebKitGTK runtime is not installed: " +
                        (folder.path() / "WebKitWebProcess").string() + " is not executable"));
}

TEST(WebRuntimeCheck, TheInstalledRuntimeIsFound) {
    // The build found WebKitGTK, so its helper programs are where the backend looks.
    EXPECT_THAT(check_web_runtime(web_runtime_folder()), IsOk()) << web_runtime_folder().string();
}

TEST(RenderNode, OnlyARenderNodeCountsAsAGpu) {
    struct Case {
        const char* name;
        std::vector<const char*> nodes;
        bool expected;
    };
    // The last row has renderD129 without renderD128, so looking for the first number alone would
    // fail it.
    const Case cases[] = {
        {"no nodes", {}, false},
        {"a card node only", {"card0"}, false},
        {"a render node", {"card0", "renderD128"}, true},
        {"a second render node", {"renderD129"}, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const TemporaryFolder folder;
        for (const char* node : test.nodes) {
            // Plain empty files are enough here: a node is expected to count by its name, not by
            // being a device.
            write_file(folder.path() / node, "");
        }
        EXPECT_EQ(has_render_node(folder.path()), test.expected);
    }
}

TEST(RenderNode, AMissingFolderMeansNoGpu) {
    const TemporaryFolder folder;
    // Nothing creates "dri", so the function must answer false for a folder that does not exist
    // rather than throw.
    EXPECT_FALSE(has_render_node(folder.path() / "dri"));
}

TEST(DisplayError, SaysWhichDisplayCouldNotBeOpened) {
    EXPECT_EQ(display_error(std::nullopt), "cannot open the display (DISPLAY is not set)");
    // An empty value gets the same text as an unset one, as "cannot open display " with no name
    // after it would tell the user nothing.
    EXPECT_EQ(display_error(""), "cannot open the display (DISPLAY is not set)");
    EXPECT_EQ(display_error(":7"), "cannot open display :7");
    EXPECT_EQ(display_error("host:0.1"), "cannot open display host:0.1");
}

} // namespace
} // namespace shell::gtk
