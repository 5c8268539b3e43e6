// The real program's server bootstrap, with a stand-in for the service manager's command line.
#include "tests/support/loopback_listener.h"
#include "tests/support/process_runner.h"

#include <csignal>
#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using testing::LoopbackListener;
using testing::ProcessOptions;
using testing::run_process;
using testing::TemporaryFolder;

constexpr std::string_view server_message =
    "the Tarnwick server didn't start in WSL (check `systemctl --user status tarnwick` there)";

class Bootstrap : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder.path() / "bin");
        std::filesystem::create_directories(folder.path() / "home");
        options.environment = {
            {"TARNWICK_PORT", std::to_string(port)},
            {"FAKE_SYSTEMCTL_LOG", log().string()},
            {"PATH", "/usr/bin:/bin"},
            {"HOME", (folder.path() / "home").string()},
            {"XDG_CONFIG_HOME", std::nullopt},
            {"XDG_DATA_HOME", std::nullopt},
            // Without a display the program stops right after the bootstrap, so these tests
            // see what the bootstrap did and nothing else.
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
        };
    }
    void TearDown() override {
        // End the listener that the stand-in left behind, if it did.
        const auto pid = testing::read_file(log().string() + ".pid");
        if (!pid.empty()) {
            ::kill(std::stoi(pid), SIGTERM);
        }
    }

    std::filesystem::path log() const { return folder.path() / "systemctl.log"; }
    // A copy of the program with the stand-in beside it, as "systemctl".
    std::filesystem::path program_beside_stand_in() const {
        const auto copy = folder.path() / "bin" / "tarnwick-desktop";
        std::filesystem::copy_file(TARNWICK_PROGRAM, copy);
        std::filesystem::copy_file(FAKE_SYSTEMCTL, folder.path() / "bin" / "systemctl");
        return copy;
    }

    TemporaryFolder folder;
    std::uint16_t port = testing::unused_loopback_port();
    ProcessOptions options;
};

TEST_F(Bootstrap, StartsTheServiceOnceWhenNothingAnswersAndGoesOnWhenItDoes) {
    options.environment["FAKE_SYSTEMCTL_LISTEN"] = std::to_string(port);
    // A decoy in the current folder must never run.
    testing::write_file(folder.path() / "systemctl",
                        "#!/bin/sh\necho decoy >> '" + log().string() + "'\n",
                        testing::Executable::Yes);
    options.working_folder = folder.path();

    const auto result = run_process(program_beside_stand_in(), {}, options);

    EXPECT_EQ(testing::read_file(log()), "--user\nstart\ntarnwick.service\n");
    EXPECT_EQ(result.standard_error.find(server_message), std::string::npos)
        << result.standard_error;
    EXPECT_NE(result.standard_error.find("error while building the desktop shell: "),
              std::string::npos)
        << result.standard_error;
    EXPECT_EQ(result.exit_status, 101);
}

TEST_F(Bootstrap, AServerAlreadyListeningStartsNoLauncher) {
    LoopbackListener server(port);
    // The stand-in comes first on PATH this time.
    std::filesystem::copy_file(FAKE_SYSTEMCTL, folder.path() / "bin" / "systemctl");
    options.environment["PATH"] = (folder.path() / "bin").string() + ":/usr/bin:/bin";

    const auto result = run_process(TARNWICK_PROGRAM, {}, options);

    EXPECT_FALSE(std::filesystem::exists(log()));
    EXPECT_EQ(server.drain(), 1); // exactly one probe
    EXPECT_EQ(result.standard_error.find(server_message), std::string::npos)
        << result.standard_error;
    EXPECT_EQ(result.exit_status, 101); // no display: the shell cannot be built
}

// The one test that waits the full 20 seconds.
TEST_F(Bootstrap, PortZeroNeverAnswersAndEndsInTheFatalStop) {
    options.environment["TARNWICK_PORT"] = "0";

    const auto result = run_process(program_beside_stand_in(), {}, options);

    EXPECT_EQ(testing::read_file(log()), "--user\nstart\ntarnwick.service\n");
    EXPECT_EQ(result.standard_error, std::string(server_message) + "\n");
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(result.exit_status, 101);
}

} // namespace
} // namespace tarnwick
