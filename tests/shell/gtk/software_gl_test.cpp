// Without a GPU render node the backend keeps GL out of this process: GDK and WebKit would each
// start Mesa's software renderer here, though the web view is drawn without it. The web process
// must still find its own GL, because pages draw WebGL with it; only GDK's, which it never uses,
// is kept out of it too.

#include "shell/gtk/lookup_order.h"
#include "shell/gtk/runtime_check.h"
#include "tests/shell/gtk/child_processes.h"
#include "tests/shell/gtk/gtk_test_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace shell::gtk::testing {
namespace {

constexpr const char* no_gdk_gl = "GDK_GL";
constexpr const char* no_gl_vendors = "__EGL_VENDOR_LIBRARY_FILENAMES";

TEST_F(GtkBackendTest, WithoutARenderNodeThisProcessLoadsNoGlAndPagesKeepWebGl) {
    if (has_render_node("/dev/dri")) {
        GTEST_SKIP() << "this machine has a GPU render node: the web view may use GL here";
    }
    for (const char* name : {no_gdk_gl, no_gl_vendors}) {
        ASSERT_EQ(std::getenv(name), nullptr) << name << " is set by whoever runs the test";
    }
    serve("/webgl.html", page_with_script(R"JS(
const canvas = document.createElement("canvas");
const gl = canvas.getContext("webgl");
let drawn = null;
if (gl) {
  gl.clearColor(0, 1, 0, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  const pixel = new Uint8Array(4);
  gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
  drawn = Array.from(pixel);
}
report("/webgl", { context: gl !== null, drawn: drawn });
)JS"));
    ASSERT_NO_FATAL_FAILURE(open(frameless_window("software-gl", "/webgl.html")));

    // The page draws with WebGL, in the web process's own GL.
    EXPECT_EQ(wait_for_report("/webgl"),
              (nlohmann::json{{"context", true}, {"drawn", {0, 255, 0, 255}}}));

    // This process has loaded neither the GL driver nor either GL vendor library.
    const auto maps = read_file("/proc/self/maps");
    for (const char* library : {"swrast_dri", "libLLVM", "libEGL_mesa", "libGLX_mesa"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped";
    }

    // The empty vendor list is gone from this process's environment and from the environment of
    // the processes WebKit started. GDK's switch stays for the backend's life, and those
    // processes have it.
    EXPECT_EQ(std::getenv(no_gl_vendors), nullptr);
    EXPECT_STREQ(std::getenv(no_gdk_gl), "disable");
    const auto web_processes = children_named("WebKitWebProcess");
    ASSERT_FALSE(web_processes.empty()) << "no web process was found";
    auto children = web_processes;
    const auto network = children_named("WebKitNetworkProcess");
    children.insert(children.end(), network.begin(), network.end());
    for (const int child : children) {
        SCOPED_TRACE("process " + std::to_string(child));
        const auto environment = environment_of(child);
        ASSERT_FALSE(environment.empty());
        EXPECT_TRUE(std::ranges::find(environment, std::string(no_gdk_gl) + "=disable") !=
                    environment.end())
            << "GDK_GL=disable is not in its environment";
        for (const auto& entry : environment) {
            EXPECT_FALSE(entry.starts_with(std::string(no_gl_vendors) + "=")) << entry;
        }
    }

    // The web process that drew the WebGL has its GL through EGL, and GDK there started no GLX.
    for (const int child : web_processes) {
        const auto child_maps = read_file("/proc/" + std::to_string(child) + "/maps");
        ASSERT_FALSE(child_maps.empty()) << "process " << child;
        EXPECT_EQ(child_maps.find("libGLX_mesa"), std::string::npos) << "process " << child;
    }
}

// WebKit's helper processes, the network process included, which starts with the first web
// view, search the same libraries first as this process does. Without a render node the web
// processes, which load the software renderer for their GL, search its libraries first too,
// and only they: the network process loads none of it.
TEST_F(GtkBackendTest, WebKitsProcessesSearchTheBusiestLibrariesFirst) {
    if (std::getenv("LD_PRELOAD") != nullptr) {
        GTEST_SKIP() << "LD_PRELOAD is set by whoever runs the test";
    }
    const auto preload = preload_for_web_processes(libraries_searched_first(), loaded_libraries());
    const auto renderer =
        has_render_node("/dev/dri") ? std::vector<std::string>() : software_renderer_libraries();
    if (preload.empty() && renderer.empty()) {
        GTEST_SKIP() << "this build searches no library first";
    }
    serve("/", page_with_script(R"JS(report("/shown", {});)JS"));
    ASSERT_NO_FATAL_FAILURE(open(frameless_window("lookup-order", "/")));
    (void)wait_for_report("/shown");

    const auto web_processes = children_named("WebKitWebProcess");
    const auto network = children_named("WebKitNetworkProcess");
    ASSERT_FALSE(web_processes.empty());
    ASSERT_FALSE(network.empty());
    const auto has_preload = [](int child, const std::string& value) {
        const auto environment = environment_of(child);
        return value.empty()
                   ? std::ranges::none_of(
                         environment,
                         [](const std::string& entry) { return entry.starts_with("LD_PRELOAD="); })
                   : std::ranges::find(environment, "LD_PRELOAD=" + value) != environment.end();
    };
    for (const int child : web_processes) {
        EXPECT_TRUE(has_preload(child, preload_with(preload, renderer))) << "web process " << child;
    }
    for (const int child : network) {
        EXPECT_TRUE(has_preload(child, preload)) << "network process " << child;
        const auto maps = read_file("/proc/" + std::to_string(child) + "/maps");
        ASSERT_FALSE(maps.empty()) << "network process " << child;
        for (const auto& library : renderer) {
            const auto name = std::filesystem::path(library).filename().string();
            EXPECT_EQ(maps.find(name), std::string::npos)
                << name << " is mapped in network process " << child;
        }
    }
    // The value stays, for the web processes WebKit starts later (after a crash, say).
    if (!renderer.empty()) {
        EXPECT_STREQ(std::getenv("LD_PRELOAD"), preload_with(preload, renderer).c_str());
    }
}

} // namespace
} // namespace shell::gtk::testing
