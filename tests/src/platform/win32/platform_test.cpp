// The Windows platform services, run under Wine (or on Windows).

#include "lib/fatal/standard_error.h"
#include "src/platform/environment.h"
#include "src/platform/launcher.h"
#include "src/platform/process.h"
#include "src/platform/thread.h"
#include "src/platform/win32/command_line.h"
#include "src/platform/win32/text.h"
#include "src/server_bootstrap.h"

// windows.h first: the other Windows headers rely on what it defines.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarnwick::platform {
namespace {

// The arguments a command line splits into, as a started program's C runtime sees them.
std::vector<std::wstring> split_command_line(const std::wstring& command_line) {
    // CommandLineToArgvW returns the pointers and the strings in one block. They are copied into
    // split first, then a single LocalFree releases it all.
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(command_line.c_str(), &count);
    std::vector<std::wstring> split(arguments, arguments + count);
    ::LocalFree(static_cast<void*>(arguments));
    return split;
}

TEST(CommandLine, EveryArgumentSplitsBackAsItWasGiven) {
    const std::string_view arguments[] = {
        "-e",
        "systemctl",
        "--user",
        "start",
        "tarnwick.service",
        "",
        "two words",
        "tab\there",
        "a\"quote",
        "trailing\\",
        "trailing two\\\\",
        "back\\\\\"slash",
        "\\\\server\\share",
        "C:\\Program Files\\x\\",
        "caf\xc3\xa9",
    };
    // The spaces in the path matter: without quotes the program would split at "C:\Program".
    const std::filesystem::path program = L"C:\\Program Files\\Some Folder\\wsl.exe";
    const auto split = split_command_line(win32::command_line_of(program, arguments));

    // One more than the arguments, for the program at index 0. An ASSERT, because the loop indexes
    // split by this count.
    ASSERT_EQ(split.size(), std::size(arguments) + 1);
    EXPECT_EQ(split[0], program.wstring());
    for (std::size_t i = 0; i < std::size(arguments); ++i) {
        SCOPED_TRACE(std::string(arguments[i]));
        // The arguments are UTF-8 and the split parts UTF-16, so each argument is widened before
        // comparing.
        EXPECT_EQ(split[i + 1], win32::widen(arguments[i]));
    }
}

TEST(CommandLine, TheLaunchersArgumentsNeedNoQuotes) {
    const auto launcher = server_launcher();
    // The program is quoted even where its path has no space, while plain arguments are left bare.
    EXPECT_EQ(win32::command_line_of(L"C:\\Windows\\system32\\wsl.exe", launcher.arguments),
              L"\"C:\\Windows\\system32\\wsl.exe\" -e systemctl --user start tarnwick.service");
}

TEST(AbsoluteSearchFolders, KeepsDrivePathsAndSharesInOrderAndSkipsEverythingRelative) {
    struct Case {
        std::string_view path;
        std::vector<std::filesystem::path> expected;
    };
    // "C:relative" depends on the current folder of drive C and "\rooted" on the current drive, so
    // both count as relative. Quotes around an entry are removed, repeats stay, and forward
    // slashes are accepted.
    const Case cases[] = {
        {"", {}},
        {"C:\\Windows", {L"C:\\Windows"}},
        {"C:\\b;D:\\a;C:\\b", {L"C:\\b", L"D:\\a", L"C:\\b"}},
        {";;.;bin;.\\bin;..\\x;C:relative;\\rooted;C:\\ok;", {L"C:\\ok"}},
        {"\"C:\\Program Files\\x\";\\\\host\\share\\bin",
         {L"C:\\Program Files\\x", L"\\\\host\\share\\bin"}},
        {"C:/forward/slashes", {L"C:/forward/slashes"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.path));
        EXPECT_EQ(absolute_search_folders(test.path), test.expected);
    }
}

// A folder of its own under the system's temporary folder, removed at the end.
class TemporaryFolder {
public:
    TemporaryFolder() {
        const auto base = std::filesystem::temp_directory_path();
        // create_directory returns false when the folder already exists, for instance one left by
        // an earlier process with the same id, and the next number is tried. Other errors throw,
        // so the loop does not spin on them.
        for (unsigned attempt = 0;; ++attempt) {
            m_path = base / ("tarnwick-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(attempt));
            if (std::filesystem::create_directory(m_path)) {
                break;
            }
        }
    }
    // One object owns the folder; a copy would delete it too early.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        // With an error code, a file that is still in use does not make the destructor throw.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Creates the parent folders as well, so a test can name a file in a folder that does not exist
// yet. The files are only looked up, not run.
void touch(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "MZ";
}

TEST(FindProgram, TheFirstFolderHoldingTheFileWinsAndRelativeFoldersAreSkipped) {
    TemporaryFolder root;
    touch(root.path() / "second" / "wsl.exe");
    touch(root.path() / "third" / "wsl.exe");
    touch(root.path() / "wsl.exe"); // the current folder below
    // Makes "wsl.exe" itself a folder, which a check for mere existence would accept.
    std::filesystem::create_directories(root.path() / "first" / "wsl.exe" / "folder");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(root.path());

    // The relative entries come first and both lead to a wsl.exe from the current folder, so
    // accepting either would change the result. "empty" is never created, which the search has to
    // pass over. "third" stands before the absolute "second", so the order of the list decides.
    const std::filesystem::path folders[] = {L".",
                                             L"second",
                                             root.path() / "first",
                                             root.path() / "empty",
                                             root.path() / "third",
                                             root.path() / "second"};
    const auto found = find_program("wsl.exe", folders);
    const std::filesystem::path only_relative[] = {L".", L"", L"second"};
    const auto relative = find_program("wsl.exe", only_relative);
    // Restored before root goes out of scope, since Windows does not remove a folder that is a
    // process's current one.
    std::filesystem::current_path(previous);

    // "first" holds a folder of that name, which is no program.
    EXPECT_EQ(found, root.path() / "third" / "wsl.exe");
    EXPECT_EQ(relative, std::nullopt);
}

TEST(ServerLauncher, IsWslRunningTheServiceManagerOfTheLinuxSide) {
    const auto launcher = server_launcher();
    EXPECT_EQ(launcher.program, "wsl.exe");
    const std::vector<std::string_view> arguments(launcher.arguments.begin(),
                                                  launcher.arguments.end());
    // With -e, wsl.exe runs the command directly and not through the Linux side's default shell.
    EXPECT_EQ(arguments, (std::vector<std::string_view>{"-e", "systemctl", "--user", "start",
                                                        "tarnwick.service"}));
}

// Takes GetSystemDirectoryW or GetWindowsDirectoryW, which share this signature. On success both
// return the length without the closing null, which is what the wstring constructor needs.
std::filesystem::path system_folder(UINT (*query)(LPWSTR, UINT)) {
    wchar_t buffer[MAX_PATH] = {};
    const UINT length = query(buffer, MAX_PATH);
    return std::filesystem::path(std::wstring(buffer, length));
}

TEST(LauncherSearchFolders, OwnFolderThenSystemThenWindowsThenAbsolutePathEntries) {
    // An optional, so that a PATH that was not set is removed again afterwards and not left empty.
    const auto saved = environment_variable("PATH");
    ::SetEnvironmentVariableW(L"PATH", L"relative;C:\\first;;.\\x;D:\\second;.");
    const auto folders = launcher_search_folders();
    ::SetEnvironmentVariableW(L"PATH", saved ? win32::widen(*saved).c_str() : nullptr);

    EXPECT_EQ(folders, (std::vector<std::filesystem::path>{
                           *executable_folder(), system_folder(::GetSystemDirectoryW),
                           system_folder(::GetWindowsDirectoryW), L"C:\\first", L"D:\\second"}));
}

TEST(EnvironmentVariable, NamesIgnoreCaseAndAnEmptyValueIsSet) {
    ::SetEnvironmentVariableW(L"tarnwick_port", L"8080");
    // Set in lower case and read in upper case: Windows treats both as the same variable.
    EXPECT_EQ(environment_variable("TARNWICK_PORT"), "8080");
    EXPECT_EQ(read_server_port(), 8080);

    ::SetEnvironmentVariableW(L"TARNWICK_PORT", L"");
    // An empty value is reported as set, but read_server_port falls back to 7777 just as it does
    // for an unset one.
    EXPECT_EQ(environment_variable("TARNWICK_PORT"), "");
    EXPECT_EQ(read_server_port(), 7777);

    ::SetEnvironmentVariableW(L"TARNWICK_PORT", L"caf\u00e9 \U0001F600");
    // The value comes back as UTF-8. The emoji is a surrogate pair in UTF-16 and becomes one
    // sequence of four bytes, not two of three.
    EXPECT_EQ(environment_variable("tarnwick_port"), "caf\xc3\xa9 \xf0\x9f\x98\x80");

    ::SetEnvironmentVariableW(L"TARNWICK_PORT", nullptr);
    EXPECT_EQ(environment_variable("TARNWICK_PORT"), std::nullopt);
    EXPECT_EQ(read_server_port(), 7777);
}

TEST(EnvironmentVariable, AValueThatIsNotValidUnicodeIsAsIfUnset) {
    // 0xD800 is the first half of a surrogate pair, but '0' follows in place of the second half,
    // so the value has no valid UTF-8 form. Were the bad unit merely dropped, the port would read
    // as 80; the whole value is refused and the default 7777 applies.
    const wchar_t lone_surrogate[] = {L'8', 0xD800, L'0', 0};
    ::SetEnvironmentVariableW(L"TARNWICK_PORT", lone_surrogate);
    EXPECT_EQ(environment_variable("TARNWICK_PORT"), std::nullopt);
    EXPECT_EQ(read_server_port(), 7777);
    ::SetEnvironmentVariableW(L"TARNWICK_PORT", nullptr);
}

TEST(RunAndWait, AProgramThatCannotStartIsNothing) {
    TemporaryFolder root;
    EXPECT_EQ(run_and_wait(root.path() / "missing.exe", {}), std::nullopt);
}

TEST(RunOnThread, TheWorkRunsOnAThreadWithTheRequestedStackReserve) {
    // Filled in by the new thread and read right after the call without further waiting, so the
    // test relies on run_on_thread returning only once the work is done.
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    DWORD thread_id = 0;
    const auto ran = run_on_thread(8 * 1024 * 1024, "tarnwick-config", [&] {
        ::GetCurrentThreadStackLimits(&low, &high);
        thread_id = ::GetCurrentThreadId();
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().message;
    EXPECT_NE(thread_id, ::GetCurrentThreadId());
    // The limits span the whole reserved stack, not just the part in use. The system may round a
    // reserve up, hence at least 8 MiB and not exactly that.
    EXPECT_GE(high - low, 8U * 1024U * 1024U);
}

} // namespace
} // namespace tarnwick::platform
