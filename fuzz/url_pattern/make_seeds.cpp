// Writes the fuzz seeds of fuzz_url_pattern into a folder: one file per conformance entry, holding
// the entry's pattern (a constructor string, or the pathname or first component of a
// URLPatternInit) and, after a newline, its first input URL when that is a string.
// Usage: make_seeds <urlpatterntestdata.json> <output folder>

#include "tests/support/conformance_data.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

int make_seeds(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_seeds <urlpatterntestdata.json> <output folder>\n";
        return 2;
    }
    auto const loaded = conformance::load_data_file(argv[1]);
    if (!loaded) {
        std::cerr << loaded.error() << "\n";
        return 1;
    }
    nlohmann::json const& data = *loaded;
    std::filesystem::path const folder(argv[2]);
    std::filesystem::create_directories(folder);
    std::size_t written = 0;
    for (const auto& entry : data) {
        const auto& pattern = entry["pattern"];
        std::string seed;
        if (!pattern.empty() && pattern[0].is_string()) {
            seed = pattern[0].get<std::string>();
        } else if (!pattern.empty() && pattern[0].is_object()) {
            for (auto const& [key, value] : pattern[0].items()) {
                if (value.is_string() && key != "baseURL") {
                    seed = value.get<std::string>();
                    if (key == "pathname")
                        break;
                }
            }
        }
        if (entry.contains("inputs") && !entry["inputs"].empty() && entry["inputs"][0].is_string())
            seed += "\n" + entry["inputs"][0].get<std::string>();
        std::ofstream(folder / ("entry-" + std::to_string(written++)), std::ios::binary) << seed;
    }
    std::cout << "wrote " << written << " seeds into " << folder.string() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A data file that cannot be read or has an unexpected shape ends the run with its message
    // rather than an uncaught exception.
    try {
        return make_seeds(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "make_seeds: " << error.what() << "\n";
        return 1;
    }
}
