/*
 * Checks the colon-separated list of library paths that web processes are to preload. One function
 * picks the paths of wanted names from the loaded libraries, the other appends paths to an
 * existing list, and both leave out paths the loader would split. Two tests run on fixed tables;
 * the last uses the libraries really loaded in this process.
 */
#include "shell/gtk/lookup_order.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace shell::gtk {
namespace {

struct PreloadCase {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> loaded;
    // The expected result; empty when no name yields a usable path.
    std::string preload;
};

TEST(LookupOrder, PreloadsTheLoadedLibrariesInTheOrderGiven) {
    const std::vector<std::string> loaded = {"/lib/x86_64-linux-gnu/libc.so.6",
                                             "/lib/x86_64-linux-gnu/libflite.so.1",
                                             "/usr/lib/libyuv.so.0"};
    // The first case names the libraries in the reverse of their loaded order, so a result that
    // followed the loaded list would fail. "flite.so.1" and "libflite.so" are the end and the
    // start of a loaded file name, and neither may match.
    const std::vector<PreloadCase> cases = {
        {"both loaded, in the names' order",
         {"libyuv.so.0", "libflite.so.1"},
         loaded,
         "/usr/lib/libyuv.so.0:/lib/x86_64-linux-gnu/libflite.so.1"},
        {"one not loaded",
         {"libasound.so.2", "libflite.so.1"},
         loaded,
         "/lib/x86_64-linux-gnu/libflite.so.1"},
        {"none loaded", {"libasound.so.2"}, loaded, ""},
        {"no names", {}, loaded, ""},
        {"a file name only matches whole", {"flite.so.1", "libflite.so"}, loaded, ""},
        {"a path the loader would split",
         {"libflite.so.1", "libyuv.so.0"},
         {"/opt/my libs/libflite.so.1", "/opt/a:b/libyuv.so.0"},
         ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(preload_for_web_processes(c.names, c.loaded), c.preload) << c.what;
    }
}

TEST(LookupOrder, AddsLibrariesAfterAPreload) {
    struct Case {
        const char* what;
        std::string preload;
        std::vector<std::string> paths;
        std::string joined;
    };
    // The loader splits its list at colons and white space, so of the four paths with
    // "/lib/a.so.1" before them only "/lib/f.so.6" is added. An empty preload or path must not
    // leave a stray colon.
    const std::vector<Case> cases = {
        {"after the others",
         "/lib/a.so.1:/lib/b.so.2",
         {"/lib/c.so.3"},
         "/lib/a.so.1:/lib/b.so.2:/lib/c.so.3"},
        {"no preload before", "", {"/lib/c.so.3", "/lib/d.so.4"}, "/lib/c.so.3:/lib/d.so.4"},
        {"nothing to add", "/lib/a.so.1", {}, "/lib/a.so.1"},
        {"a path the loader would split",
         "/lib/a.so.1",
         {"/opt/my libs/c.so.3", "/opt/a:b/d.so.4", "/opt/tab\there/e.so.5", "/lib/f.so.6"},
         "/lib/a.so.1:/lib/f.so.6"},
        {"an empty path", "", {""}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(preload_with(c.preload, c.paths), c.joined) << c.what;
    }
}

TEST(LookupOrder, FindsTheLibrariesOfThisProcess) {
    // This test program is linked with the backend, and so with what it searches first.
    const auto names = libraries_searched_first();
    const auto preload = preload_for_web_processes(names, loaded_libraries());
    for (const auto& name : names) {
        // The slash ties the match to the start of a file name, so a longer name that merely ends
        // in this one does not count.
        EXPECT_NE(preload.find("/" + name), std::string::npos) << name << " in " << preload;
    }
}

} // namespace
} // namespace shell::gtk
