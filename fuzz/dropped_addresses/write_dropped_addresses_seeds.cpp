// Writes the dragged address lists of the dropped addresses tests as libFuzzer seeds, one file
// each: write_dropped_addresses_seeds <output folder>.

#include "tests/shell/core/dropped_addresses_cases.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_dropped_addresses_seeds <output folder>\n";
        return 2;
    }
    const std::filesystem::path output(argv[1]);
    std::filesystem::create_directories(output);
    int count = 0;
    for (const auto& each : shell::testing::dropped_addresses_cases) {
        std::ofstream(output / ("seed-" + std::to_string(count++)), std::ios::binary)
            << each.dragged;
    }
    std::cout << "wrote " << count << " seeds to " << output.string() << "\n";
    return 0;
}
