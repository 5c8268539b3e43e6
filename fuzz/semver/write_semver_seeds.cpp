// Writes the versions of the semver tests as libFuzzer seeds, one file each:
// write_semver_seeds <output folder>. Every valid version is also written paired with the next
// one, "left" 0xFF "right", so that the precedence checks start from real pairs.

#include "tests/lib/semver/semver_cases.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_semver_seeds <output folder>\n";
        return 2;
    }
    const std::filesystem::path output(argv[1]);
    std::filesystem::create_directories(output);
    int count = 0;
    const auto write = [&output, &count](const std::string& seed) {
        std::ofstream file(output / ("seed-" + std::to_string(count++)), std::ios::binary);
        file << seed;
    };
    const auto& valid = semver::testing::valid_versions;
    for (std::size_t index = 0; index < valid.size(); ++index) {
        write(std::string(valid[index]));
        write(std::string(valid[index]) + '\xFF' + std::string(valid[(index + 1) % valid.size()]));
    }
    for (const auto& invalid : semver::testing::invalid_versions) {
        write(std::string(invalid.text));
    }
    std::cout << "wrote " << count << " seeds to " << output.string() << "\n";
    return 0;
}
