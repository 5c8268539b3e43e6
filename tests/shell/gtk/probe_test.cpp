// The GTK backend in a process of its own (tests/shell/gtk/gtk_probe.cpp): with another
// scale factor, without a display, without the web view runtime, and with its profile.

#include "shell/gtk/runtime_check.h"
#include "tests/shell/gtk/display_tools.h"
#include "tests/support/http_server.h"
#include "tests/support/process_runner.h"

#include <gtest/gtest.h>
#include <thread>

namespace shell::gtk {
namespace {

using namespace std::chrono_literals;
using tarnwick::testing::find_window;
using tarnwick::testing::HttpServer;
using tarnwick::testing::ProcessOptions;
using tarnwick::testing::ProcessResult;
using tarnwick::testing::pump_until;
using tarnwick::testing::run_process;
using tarnwick::testing::run_x_tool;
using tarnwick::testing::TemporaryFolder;
using tarnwick::testing::window_geometry;
using tarnwick::testing::XGeometry;

// Longest wait for a window, a request or a dialog. It is shorter than the 90 s that probe_options
// gives the process, so a wait that fails can report its own message before the process reaches
// its limit.
constexpr auto wait_limit = 30s;
constexpr const char* probe = SHELL_GTK_PROBE;
// Names the probe's folder below both the data and the cache folder of the temporary home, so it
// has to match the name the probe itself uses.
constexpr const char* identifier = "org.example.ShellGtkProbe";

// Runs a program to its end on a thread of its own, while the test looks at the display.
class BackgroundProcess {
public:
    // The parameters are taken by value and moved into the closure, because the thread goes on
    // using them after the constructor has returned. The closure also holds this, so the object
    // must stay where it is; copying is deleted.
    BackgroundProcess(std::filesystem::path program, std::vector<std::string> arguments,
                      ProcessOptions options)
        : m_thread([this, program = std::move(program), arguments = std::move(arguments),
                    options = std::move(options)] {
              // Written on the thread without a lock: wait() joins the thread before it hands the
              // result out.
              m_result = run_process(program, arguments, options);
          }) {}
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;
    // Covers a test that leaves early through a failed ASSERT. Destroying a std::thread that is
    // still joinable would end the whole test program, so the destructor stays here until
    // run_process returns.
    ~BackgroundProcess() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    // Blocks until the program has ended, so a test must first bring that about, by closing the
    // window or answering the dialog. A second call skips the join and returns the same result.
    // The reference is good for as long as this object lives.
    const ProcessResult& wait() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_result;
    }

private:
    // Has to stay above m_thread: members are initialised in the order of declaration, and the
    // thread may write the result as soon as it starts.
    ProcessResult m_result;
    std::thread m_thread;
};

// The process id keeps the titles of test programs running on one display apart: "scale" in
// process 4321 gives "shell-gtk-probe-scale-4321".
std::string probe_title(const std::string& what) {
    return "shell-gtk-probe-" + what + "-" + std::to_string(::getpid());
}

// Gives the probe data, config and cache folders below the test's own home, so that a test can
// tell from the folder where something was written. The folders are not created here.
ProcessOptions probe_options(const std::filesystem::path& home) {
    ProcessOptions options;
    options.time_limit = 90s;
    options.environment["XDG_DATA_HOME"] = (home / "data").string();
    options.environment["XDG_CONFIG_HOME"] = (home / "config").string();
    options.environment["XDG_CACHE_HOME"] = (home / "cache").string();
    return options;
}

// Waits for the probe's window, then closes it as the window manager would.
std::optional<std::string> wait_for_window(const std::string& title) {
    std::optional<std::string> window;
    pump_until(
        [&] {
            window = find_window(title);
            return window.has_value();
        },
        wait_limit);
    // Empty when the limit passed without such a window. The window is still open on return; the
    // tests close it with request_close once they have seen what they need.
    return window;
}

TEST(GtkProbe, WithoutADisplayTheBackendFailsWithTheReasonAndNothingElse) {
    struct Case {
        const char* name;
        std::optional<std::string> display;
        std::optional<std::string> backend;
        const char* reason;
    };
    const Case cases[] = {
        {"DISPLAY unset", std::nullopt, "x11", "cannot open the display (DISPLAY is not set)"},
        {"DISPLAY empty", "", "x11", "cannot open the display (DISPLAY is not set)"},
        {"DISPLAY unset, any backend", std::nullopt, std::nullopt,
         "cannot open the display (DISPLAY is not set)"},
        {"no such display", ":987", "x11", "cannot open display :987"},
    };
    const TemporaryFolder home;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto options = probe_options(home.path());
        // An empty optional stands for an unset variable, whereas "" leaves it set without a
        // value. Both rows expect the same message.
        options.environment["DISPLAY"] = test.display;
        options.environment["GDK_BACKEND"] = test.backend;
        // One row names no GDK backend. A Wayland display inherited from the tester's session
        // could then be opened instead, and the expected failure would not come.
        options.environment["WAYLAND_DISPLAY"] = std::nullopt;
        const auto result = run_process(probe, {"http://127.0.0.1:9/", "none"}, options);
        EXPECT_EQ(result.exit_status, 101);
        // The whole text is compared, so a further warning from GTK would fail the test as surely
        // as a wrong reason.
        EXPECT_EQ(result.standard_error,
                  std::string("error while building the desktop shell: ") + test.reason + "\n");
        EXPECT_EQ(result.standard_output, "");
    }
}

TEST(GtkProbe, AtScaleFactorTwoTheClientAreaHasTwiceTheLogicalSize) {
    auto server = HttpServer::start({{"/", {"text/html", "<p>scaled</p>"}}});
    ASSERT_TRUE(server.has_value()) << server.error();
    const TemporaryFolder home;
    auto options = probe_options(home.path());
    // GDK multiplies logical sizes by this factor: the 2880 × 1800 pixels expected below are a
    // logical 1440 × 900.
    options.environment["GDK_SCALE"] = "2";
    const auto title = probe_title("scale");
    BackgroundProcess process(probe, {(*server)->url("/"), title}, options);

    const auto window = wait_for_window(title);
    ASSERT_TRUE(window.has_value()) << "no window titled " << title;
    // Polled rather than read once, since a window can be found by its title before it has its
    // final size. A window without a readable geometry counts as not ready yet.
    EXPECT_TRUE(pump_until(
        [&] {
            const auto geometry = window_geometry(*window);
            return geometry && geometry->width == 2880 && geometry->height == 1800;
        },
        wait_limit))
        << "client area " << window_geometry(*window).value_or(XGeometry{}).width << " × "
        << window_geometry(*window).value_or(XGeometry{}).height;
    // Must come before wait(), which would otherwise block on a probe that nobody has told to
    // finish.
    ASSERT_TRUE(tarnwick::testing::request_close(*window));

    const auto& result = process.wait();
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    // Searched for, not compared as a whole, because the output holds other lines too. The scale
    // and the physical size stand in one line, so they are checked together.
    EXPECT_NE(result.standard_output.find("ready inner 2880x1800 scale 2\n"), std::string::npos)
        << result.standard_output;
    EXPECT_NE(result.standard_output.find("event resized 2880x1800\n"), std::string::npos)
        << result.standard_output;
    // Checking the end of the output fixes the order as well: the request to close, then the
    // destruction, then the exit, with nothing after it.
    EXPECT_TRUE(
        result.standard_output.ends_with("event close-requested\nevent destroyed\nexit 0\n"))
        << result.standard_output;
}

TEST(GtkProbe, TheWebProfileLivesInTheLocalDataFolder) {
    // The page stores something and says so; WebKit keeps it in the web context's profile.
    auto server = HttpServer::start({{"/", {"text/html", R"(<script>
localStorage.setItem("kept", "yes");
fetch("/stored");
</script>)"}}});
    ASSERT_TRUE(server.has_value()) << server.error();
    const TemporaryFolder home;
    const auto title = probe_title("profile");
    BackgroundProcess process(probe, {(*server)->url("/"), title}, probe_options(home.path()));
    const auto window = wait_for_window(title);
    ASSERT_TRUE(window.has_value()) << "no window titled " << title;
    // The script sends this request after its call to setItem, so its arrival shows that the page
    // has stored the value. Closing earlier could end the probe before there is anything to keep.
    EXPECT_TRUE((*server)->wait_for_request("/stored", wait_limit).has_value());
    ASSERT_TRUE(tarnwick::testing::request_close(*window));
    const auto& result = process.wait();
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;

    // Follows from XDG_DATA_HOME, which probe_options sets to the "data" folder of this home.
    const auto profile = home.path() / "data" / identifier;
    ASSERT_TRUE(std::filesystem::is_directory(profile));
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(profile)) {
        entries.push_back(entry.path().filename().string());
    }
    EXPECT_FALSE(entries.empty()) << "WebKit wrote nothing into " << profile;
    // Nothing of the profile went to WebKit's default places.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "cache" / identifier));
}

TEST(GtkProbe, AnUnusableDataFolderLeavesWebKitsDefaultPlace) {
    auto server = HttpServer::start({{"/", {"text/html", "<script>fetch('/loaded');</script>"}}});
    ASSERT_TRUE(server.has_value()) << server.error();
    const TemporaryFolder home;
    // A file where the data folder should be: nothing can be made inside it.
    tarnwick::testing::write_file(home.path() / "data", "not a folder");
    const auto title = probe_title("no-profile");
    BackgroundProcess process(probe, {(*server)->url("/"), title}, probe_options(home.path()));
    const auto window = wait_for_window(title);
    ASSERT_TRUE(window.has_value()) << "no window titled " << title;
    // Shows that the page still loads and runs its script although no profile folder could be
    // made.
    EXPECT_TRUE((*server)->wait_for_request("/loaded", wait_limit).has_value());
    ASSERT_TRUE(tarnwick::testing::request_close(*window));
    const auto& result = process.wait();
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;

    // The file is left as it was, and the profile went to WebKit's default place, whose cache
    // lives in the per-user cache folder under the program's name (the identifier).
    EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / "data"));
    EXPECT_EQ(tarnwick::testing::read_file(home.path() / "data"), "not a folder");
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / "cache" / identifier / "WebKitCache"))
        << "WebKit's default place was not used";
}

TEST(GtkProbe, WithoutTheWebViewRuntimeTheUserSeesTheErrorDialogFirst) {
    const auto runtime = web_runtime_folder();
    // The runtime is hidden by mounting an empty folder over it, in a mount namespace of the
    // probe's own: nothing outside the probe sees the change.
    ProcessOptions check;
    check.time_limit = 10s;
    // A trial run of the same mount decides whether the test can be done at all, since a new mount
    // namespace needs rights that many machines withhold. With sh -c, the first argument after the
    // script is $0, here the runtime's folder.
    const auto can_hide =
        run_process("/usr/bin/unshare",
                    {"-m", "sh", "-c", "mount -t tmpfs none \"$0\"", runtime.string()}, check);
    if (can_hide.exit_status != 0) {
        GTEST_SKIP() << "cannot mount over " << runtime
                     << " in a new mount namespace: " << can_hide.standard_error;
    }

    const TemporaryFolder home;
    const auto title = probe_title("no-runtime");
    // $0 is the runtime's folder, $1 the probe, $2 the page and $3 the title. The && keeps the
    // probe from starting with the runtime still visible, and exec puts it in the shell's place,
    // so the exit status and output are its own.
    BackgroundProcess process("/usr/bin/unshare",
                              {"-m", "sh", "-c",
                               R"(mount -t tmpfs none "$0" && exec "$1" "$2" "$3")",
                               runtime.string(), probe, "http://127.0.0.1:9/", title},
                              probe_options(home.path()));

    std::optional<std::string> dialog;
    pump_until(
        [&] {
            const auto found =
                run_x_tool("xdotool", {"search", "--onlyvisible", "--name", "^Error$"});
            // xdotool prints one window id per line and the first is taken: "123\n456" gives
            // "123". Without a line break, find returns npos and substr keeps the whole text.
            if (found && !found->empty()) {
                dialog = found->substr(0, found->find('\n'));
            }
            return dialog.has_value();
        },
        wait_limit);
    ASSERT_TRUE(dialog.has_value()) << "no dialog titled Error appeared";
    EXPECT_EQ(tarnwick::testing::window_property(*dialog, "_NET_WM_WINDOW_TYPE"),
              "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_EQ(tarnwick::testing::window_property(*dialog, "_NET_WM_NAME"),
              "_NET_WM_NAME(UTF8_STRING) = \"Error\"");
    // The dialog comes before any window: the probe's own never appears.
    EXPECT_FALSE(find_window(title).has_value());

    const std::filesystem::path artifacts = SHELL_GTK_ARTIFACTS;
    std::filesystem::create_directories(artifacts);
    const auto screenshot = artifacts / "runtime-missing-dialog.png";
    // A picture left by an earlier run would otherwise satisfy the size check below.
    std::filesystem::remove(screenshot);
    EXPECT_TRUE(run_x_tool("import", {"-window", "root", screenshot.string()}).has_value());
    EXPECT_GT(std::filesystem::file_size(screenshot), 0U);

    // The program waits for the user: it is still running with the dialog open.
    tarnwick::testing::pump_for(500ms);
    EXPECT_TRUE(find_window("Error").has_value());
    // The key press below names no window and goes to whichever has the focus, so the dialog must
    // be active first; --sync waits until it is.
    ASSERT_TRUE(run_x_tool("xdotool", {"windowactivate", "--sync", *dialog}).has_value());
    ASSERT_TRUE(run_x_tool("xdotool", {"key", "Return"}).has_value());

    const auto& result = process.wait();
    EXPECT_EQ(result.exit_status, 101);
    // Both helpers are hidden, yet the message names WebKitWebProcess alone, because the check
    // stops at the first one it cannot use.
    EXPECT_EQ(result.standard_error,
              "Failed to setup app: error encountered during setup hook: the WebKitGTK runtime "
              "is not installed: " +
                  (runtime / "WebKitWebProcess").string() + " is missing\n");
    EXPECT_EQ(result.standard_output, "");
    EXPECT_FALSE(find_window("Error").has_value());
}

} // namespace
} // namespace shell::gtk
