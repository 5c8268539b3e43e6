// Writes each document of the window-state reader's test table into a folder, one file per
// case named after it, as the fuzz target's seeds.

#include "tests/src/window_state/state_file_cases.h"

#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_window_state_seeds <folder>\n";
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    for (const auto& test : tarnwick::testing::state_file_cases()) {
        std::ofstream file(folder / test.name, std::ios::binary | std::ios::trunc);
        file.write(test.document.data(), static_cast<std::streamsize>(test.document.size()));
        if (!file) {
            std::cerr << "cannot write " << (folder / test.name) << "\n";
            return 1;
        }
    }
    return 0;
}
