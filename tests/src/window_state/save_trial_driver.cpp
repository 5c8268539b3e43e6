// Saves the window-state file over and over, the way the program saves it at exit, so that the
// save trials can cut it short at any moment: kill it, limit its file size, take away its
// folder's write permission.
//
//   save_trial_driver <file> <records> <first generation> [ignore-file-size-signal]
//                     [obey-file-permissions] [saves=N]
//
// Without saves=N it saves until it is killed.
// Before each save it writes "saving G" to standard output, after it "saved G" or
// "failed G: <reason>", each line in one write, so the trial knows what the file may hold.

#include "src/platform/file.h"
#include "src/window_state/state_file.h"
#include "tests/src/window_state/save_trial_store.h"
#include "tests/support/file_permissions.h"

#include <array>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

void say(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::_Exit(5);
    }
}

// The save of the program at exit, from the serialised store on: the records are in memory
// and the folder exists.
std::string save(const std::filesystem::path& file, const tarnwick::WindowStateMap& states) {
    const auto written = tarnwick::platform::replace_file_atomically(
        file, tarnwick::serialise_window_states(states));
    return written ? std::string() : written.error().message;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: save_trial_driver <file> <records> <first generation> "
                     "[ignore-file-size-signal] [obey-file-permissions] [saves=N]\n";
        return 2;
    }
    // The trial may stop without killing the driver; the driver must not outlive it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const std::filesystem::path file(argv[1]);
    const auto records = std::stoul(argv[2]);
    auto generation = static_cast<std::uint32_t>(std::stoul(argv[3]));
    auto saves_left = std::numeric_limits<unsigned long>::max();
    for (int index = 4; index < argc; ++index) {
        const std::string option = argv[index];
        if (option == "ignore-file-size-signal") {
            std::signal(SIGXFSZ, SIG_IGN);
        } else if (option == "obey-file-permissions") {
            tarnwick::testing::obey_file_permissions();
        } else if (option.starts_with("saves=")) {
            saves_left = std::stoul(option.substr(6));
        }
    }
    for (; saves_left > 0; --saves_left, ++generation) {
        const auto states = tarnwick::testing::trial_store(generation, records);
        say("saving " + std::to_string(generation));
        const auto error = save(file, states);
        say((error.empty() ? "saved " : "failed ") + std::to_string(generation) +
            (error.empty() ? "" : ": " + error));
    }
    return 0;
}
