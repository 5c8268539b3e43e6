#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::testing {

struct ProcessResult {
    int exit_status = -1;   // the exit status, or 128 + signal
    bool timed_out = false; // killed after the time limit
    std::string standard_output;
    std::string standard_error;
};

struct ProcessOptions {
    // Variables set (or replaced) in the child's environment; a value of nullopt unsets one.
    std::map<std::string, std::optional<std::string>> environment;
    std::optional<std::filesystem::path> working_folder;
    std::chrono::milliseconds time_limit{60'000};
};

// Runs a program to its end with the options, capturing both output streams.
ProcessResult run_process(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments,
                          const ProcessOptions& options = {});

// A temporary folder removed with everything in it when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Writes a file, creating folders as needed; with Executable::Yes it gets mode 0755.
enum class Executable { No, Yes };
void write_file(const std::filesystem::path& path, const std::string& content,
                Executable executable = Executable::No);
std::string read_file(const std::filesystem::path& path);

} // namespace tarnwick::testing
