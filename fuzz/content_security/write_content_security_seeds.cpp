// Writes the header values of the content security tests as libFuzzer seeds, one file each:
// write_content_security_seeds <output folder>.

#include "tests/shell/core/content_security_cases.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_content_security_seeds <output folder>\n";
        return 2;
    }
    const std::filesystem::path output(argv[1]);
    std::filesystem::create_directories(output);
    int count = 0;
    for (const auto& each : shell::testing::sandbox_cases) {
        std::ofstream(output / ("seed-" + std::to_string(count++)), std::ios::binary)
            << each.header;
    }
    std::cout << "wrote " << count << " seeds to " << output.string() << "\n";
    return 0;
}
