// Writes the suggested names of the download name tests as libFuzzer seeds, one file each:
// write_download_name_seeds <output folder>.

#include "tests/shell/core/download_name_cases.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_download_name_seeds <output folder>\n";
        return 2;
    }
    const std::filesystem::path output(argv[1]);
    std::filesystem::create_directories(output);
    int count = 0;
    for (const auto& each : shell::download::testing::name_cases) {
        std::ofstream file(output / ("seed-" + std::to_string(count++)), std::ios::binary);
        file << each.suggested;
    }
    std::cout << "wrote " << count << " seeds to " << output.string() << "\n";
    return 0;
}
