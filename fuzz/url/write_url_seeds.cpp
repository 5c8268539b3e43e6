// Writes the inputs of the URL conformance data as libFuzzer seeds, one file per entry:
// write_url_seeds <output folder> <data file>...
// An entry with a base URL becomes "base" 0xFF "input", which the fuzz target splits again.

#include "tests/support/conformance_data.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

int write_seeds(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: write_url_seeds <output folder> <data file>...\n";
        return 2;
    }
    std::filesystem::path output(argv[1]);
    std::filesystem::create_directories(output);
    int count = 0;
    for (int arg = 2; arg < argc; ++arg) {
        auto data = conformance::load_data_file(argv[arg]);
        if (!data) {
            std::cerr << data.error() << "\n";
            return 1;
        }
        for (const auto& entry : *data) {
            if (!entry.is_object() || !entry.contains("input"))
                continue;
            std::string seed = entry.at("input").get<std::string>();
            if (entry.contains("base") && entry.at("base").is_string())
                seed = entry.at("base").get<std::string>() + '\xFF' + seed;
            std::ofstream file(output / ("seed-" + std::to_string(count++)), std::ios::binary);
            file << seed;
        }
    }
    std::cout << "wrote " << count << " seeds to " << output.string() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A data file that cannot be read or has an unexpected shape ends the run with its message
    // rather than an uncaught exception.
    try {
        return write_seeds(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "write_url_seeds: " << error.what() << "\n";
        return 1;
    }
}
