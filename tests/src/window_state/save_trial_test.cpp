// Data safety trials: the window-state file is saved over and over by a separate process
// (save_trial_driver, the program's save path) while the trial kills it at random moments,
// limits its file size or takes its folder's write permission. After each, the file must read
// and hold the records of the last save that finished or of the one under way, all of them.

#include "src/platform/file.h"
#include "src/window_state/state_file.h"
#include "tests/src/window_state/save_trial_store.h"
#include "tests/support/process_runner.h"
#include "tests/support/result_matchers.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ; // POSIX declares it in no header.

namespace tarnwick {
namespace {

using test_support::IsOk;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::TemporaryFolder;
using testing::trial_store;

// Bounds every wait for the driver, so a hung driver fails the trial instead of stalling it.
constexpr auto line_time_limit = 20s;

// One running save_trial_driver, with its standard output read line by line.
class Driver {
public:
    Driver(const std::filesystem::path& file, std::size_t records, std::uint32_t first_generation,
           const std::vector<std::string>& options = {}) {
        std::array<int, 2> channel{};
        if (::pipe2(channel.data(), O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
        std::vector<std::string> arguments{SAVE_TRIAL_DRIVER, file.string(),
                                           std::to_string(records),
                                           std::to_string(first_generation)};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
        const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(channel[1]);
        m_output = channel[0];
        if (spawned != 0) {
            ::close(m_output);
            throw std::runtime_error("cannot start the save trial driver");
        }
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;
    ~Driver() {
        if (!m_status) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
        ::close(m_output);
    }

    pid_t pid() const { return m_pid; }

    // The next line of output, or nothing when the driver ended or the time limit passed.
    std::optional<std::string> next_line(std::chrono::milliseconds limit = line_time_limit) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
                auto line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                record(line);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd ready{m_output, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            std::array<char, 4096> chunk{};
            const auto got = ::read(m_output, chunk.data(), chunk.size());
            if (got <= 0) {
                return std::nullopt;
            }
            m_buffer.append(chunk.data(), static_cast<std::size_t>(got));
        }
    }

    // Reads lines until one starts with `prefix` (returned), or nothing when none comes.
    std::optional<std::string> wait_for(std::string_view prefix) {
        while (auto line = next_line()) {
            if (line->starts_with(prefix)) {
                return line;
            }
        }
        return std::nullopt;
    }

    // Kills the driver and reads what it wrote before it died; returns its wait status.
    int kill() {
        ::kill(m_pid, SIGKILL);
        return wait();
    }

    // Waits for the driver to end and reads the rest of its output; returns its wait status.
    int wait() {
        if (!m_status) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_status = status;
            while (next_line(1s)) {
            }
        }
        return *m_status;
    }

    // The generation of the last save that finished, and of the last one begun.
    std::optional<std::uint32_t> last_saved() const { return m_last_saved; }
    std::optional<std::uint32_t> last_begun() const { return m_last_begun; }
    int failures() const { return m_failures; }

private:
    void record(const std::string& line) {
        const auto number_after = [&](std::size_t start) {
            return static_cast<std::uint32_t>(std::stoul(line.substr(start)));
        };
        if (line.starts_with("saving ")) {
            m_last_begun = number_after(7);
        } else if (line.starts_with("saved ")) {
            m_last_saved = number_after(6);
        } else if (line.starts_with("failed ")) {
            ++m_failures;
        }
    }

    pid_t m_pid = 0;
    int m_output = -1;
    std::string m_buffer;
    std::optional<int> m_status;
    std::optional<std::uint32_t> m_last_saved;
    std::optional<std::uint32_t> m_last_begun;
    int m_failures = 0;
};

// The generation whose whole store the file holds, or why it holds none.
std::expected<std::uint32_t, std::string> generation_in(const std::filesystem::path& file,
                                                        std::size_t records) {
    const auto read = parse_window_state_file(testing::read_file(file));
    if (!read) {
        return std::unexpected("the file does not read: " + read.error().message);
    }
    if (read->size() != records) {
        return std::unexpected("the file holds " + std::to_string(read->size()) + " records");
    }
    const auto generation = read->begin()->second.width;
    if (*read != trial_store(generation, records)) {
        return std::unexpected("the file mixes the records of generation " +
                               std::to_string(generation) + " with others");
    }
    return generation;
}

std::size_t temporary_files_in(const std::filesystem::path& folder,
                               const std::filesystem::path& file) {
    const auto prefix = platform::temporary_file_prefix(file);
    return static_cast<std::size_t>(std::count_if(
        std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator(),
        [&](const auto& entry) { return entry.path().filename().string().starts_with(prefix); }));
}

class SaveTrial : public ::testing::Test {
protected:
    // One whole save after a trial: it removes whatever temporary file an earlier save left.
    void expect_a_clean_save(std::uint32_t generation) {
        Driver driver(file, records, generation, {"saves=1"});
        const auto status = driver.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(driver.last_saved(), generation);
        EXPECT_EQ(generation_in(file, records), generation);
        EXPECT_EQ(temporary_files_in(folder.path(), file), 0U);
    }

    void SetUp() override {
        file = folder.path() / ".window-state.json";
        const auto written = platform::replace_file_atomically(
            file, serialise_window_states(trial_store(0, records)));
        ASSERT_THAT(written, IsOk());
    }

    // After the driver has ended: the file holds the last finished save, or the one under way
    // when the driver ended. Returns the generation it holds.
    std::uint32_t expect_old_or_new(const Driver& driver, std::uint32_t before) {
        const auto held = generation_in(file, records);
        EXPECT_TRUE(held.has_value()) << held.error();
        if (!held) {
            return before;
        }
        const auto old_generation = driver.last_saved().value_or(before);
        const auto new_generation = driver.last_begun().value_or(before);
        EXPECT_TRUE(*held == old_generation || *held == new_generation)
            << "the file holds generation " << *held << ", the last save finished "
            << old_generation << " and the last begun " << new_generation;
        return *held;
    }

    TemporaryFolder folder;
    std::filesystem::path file;
    std::size_t records = 200;
};

TEST_F(SaveTrial, KilledAtRandomMomentsTheFileHoldsTheOldOrTheNewRecords) {
    // How long one save takes here, so the kills can be spread over whole saves.
    std::uint32_t held = 0;
    Clock::duration save_time{};
    {
        Driver driver(file, records, held + 1);
        ASSERT_TRUE(driver.wait_for("saved "));
        constexpr int timed_saves = 5;
        for (int save = 0; save < timed_saves; ++save) {
            ASSERT_TRUE(driver.wait_for("saving "));
            const auto start = Clock::now();
            ASSERT_TRUE(driver.wait_for("saved "));
            save_time += (Clock::now() - start) / timed_saves;
        }
        driver.kill();
        held = expect_old_or_new(driver, held);
    }

    constexpr int trials = 200;
    std::mt19937 random(20261215);
    std::uniform_int_distribution<Clock::rep> pause(0, (save_time * 3 / 2).count());
    std::uniform_int_distribution<int> saves_before(0, 1);
    int killed_while_saving = 0;
    int new_records_kept = 0;
    std::uint32_t next = held + 1;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Driver driver(file, records, next);
        for (int save = saves_before(random); save > 0; --save) {
            ASSERT_TRUE(driver.wait_for("saved "));
        }
        ASSERT_TRUE(driver.wait_for("saving "));
        std::this_thread::sleep_for(Clock::duration(pause(random)));
        const auto status = driver.kill();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        const bool mid_save = driver.last_begun() != driver.last_saved();
        held = expect_old_or_new(driver, held);
        killed_while_saving += mid_save ? 1 : 0;
        new_records_kept += mid_save && held == driver.last_begun() ? 1 : 0;
        // A killed save leaves at most its own temporary file, which the next save removes.
        EXPECT_LE(temporary_files_in(folder.path(), file), 1U);
        next = std::max(held, driver.last_begun().value_or(held)) + 1;
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    std::cout << "[ trials   ] " << trials << " kills, " << killed_while_saving
              << " during a save (" << new_records_kept << " of those after the rename), save of "
              << records << " records takes "
              << std::chrono::duration_cast<std::chrono::microseconds>(save_time).count()
              << " us\n";
    // Most kills must land inside a save, or the trial proves little.
    EXPECT_GE(killed_while_saving, trials / 2);

    expect_a_clean_save(next);
}

// The save cut short by a 1 KiB file-size limit set on the running driver, as `prlimit --fsize`
// sets it on a running program: by default the system ends the process at the first write
// beyond the limit; with the signal ignored, each save fails and cleans up after itself.
TEST_F(SaveTrial, AFileSizeLimitOnTheRunningProgramNeverCutsTheFileShort) {
    struct Case {
        std::string name;
        std::vector<std::string> options;
        bool killed_by_limit;
    };
    const std::vector<Case> cases{{"signal-ends-the-process", {}, true},
                                  {"signal-ignored", {"ignore-file-size-signal"}, false}};
    std::uint32_t held = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Driver driver(file, records, held + 100, test.options);
        ASSERT_TRUE(driver.wait_for("saved "));
        ASSERT_TRUE(driver.wait_for("saved "));

        const std::string pid = std::to_string(driver.pid());
        std::array<const char*, 5> argv{"prlimit", "--pid", pid.c_str(), "--fsize=1024:1024",
                                        nullptr};
        pid_t limiter = 0;
        ASSERT_EQ(::posix_spawnp(&limiter, "prlimit", nullptr, nullptr,
                                 const_cast<char* const*>(argv.data()), environ),
                  0);
        int limiter_status = 0;
        ::waitpid(limiter, &limiter_status, 0);
        ASSERT_TRUE(WIFEXITED(limiter_status) && WEXITSTATUS(limiter_status) == 0);

        if (test.killed_by_limit) {
            const auto status = driver.wait();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
            EXPECT_LE(temporary_files_in(folder.path(), file), 1U);
        } else {
            for (int failure = 0; failure < 3; ++failure) {
                const auto line = driver.wait_for("failed ");
                ASSERT_TRUE(line) << "the driver ended with status " << driver.wait();
                EXPECT_TRUE(line->ends_with(": File too large")) << *line;
            }
            driver.kill();
            // Each failed save removed its temporary file; only one the kill cut short may stay.
            EXPECT_LE(temporary_files_in(folder.path(), file), 1U);
        }
        held = expect_old_or_new(driver, held);
        // Every save since the limit failed, so the file holds the last one before it.
        EXPECT_EQ(held, driver.last_saved());
    }
    expect_a_clean_save(held + 100);
}

// The folder made read-only while the driver saves: every save fails, the file stays whole, and
// saving works again once the folder is writable.
TEST_F(SaveTrial, AReadOnlyFolderFailsTheSaveAndLeavesTheFileWhole) {
    // The driver gives up root's power to write anywhere, so the permission counts for it too.
    Driver driver(file, records, 1, {"obey-file-permissions"});
    ASSERT_TRUE(driver.wait_for("saved "));
    ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
    std::optional<std::string> failure;
    for (int count = 0; count < 3; ++count) {
        failure = driver.wait_for("failed ");
        ASSERT_TRUE(failure);
    }
    const auto saved_before_failures = driver.last_saved();
    EXPECT_TRUE(failure->ends_with(": cannot create a temporary file in " + folder.path().string() +
                                   ": Permission denied"))
        << *failure;
    const auto held = generation_in(file, records);
    ASSERT_TRUE(held.has_value()) << held.error();
    EXPECT_EQ(*held, saved_before_failures);

    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const auto saved = driver.wait_for("saved ");
    ASSERT_TRUE(saved);
    driver.kill();
    const auto last = expect_old_or_new(driver, 0);
    // A save under way when the folder turned read-only could not remove its temporary file;
    // the next save removes it.
    expect_a_clean_save(std::max(last, driver.last_begun().value_or(last)) + 1);
}

} // namespace
} // namespace tarnwick
