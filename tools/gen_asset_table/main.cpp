// gen_asset_table: writes the program's embedded asset table as C++ source, from the files of
// its front-end folder, when the program is built.
//
//   gen_asset_table --folder <folder> --name <C++ name> --output <file.cpp> <file>...
//
// The files are taken in the order given; each must lie inside the folder. Any problem with a
// file ends the tool with status 1 and one line on the standard error stream,
// "<file>: error: <problem>", and leaves the output as it was; a wrong command line ends it with
// status 2.

#include "tools/cpp_source/cpp_source.h"
#include "tools/gen_asset_table/asset_table_generation.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

struct Arguments {
    std::filesystem::path folder;
    std::string name;
    std::filesystem::path output;
    std::vector<std::filesystem::path> files;
};

constexpr char usage[] =
    "usage: gen_asset_table --folder <folder> --name <C++ name> --output <file.cpp> <file>...\n";

std::optional<Arguments> parse_arguments(int argc, char** argv) {
    Arguments arguments;
    const std::vector<std::string_view> words(argv + 1, argv + argc);
    for (std::size_t index = 0; index < words.size(); ++index) {
        const auto word = words[index];
        if (word == "--folder" || word == "--name" || word == "--output") {
            if (index + 1 == words.size()) {
                return std::nullopt;
            }
            const auto value = words[++index];
            if (word == "--folder") {
                arguments.folder = value;
            } else if (word == "--name") {
                arguments.name = value;
            } else {
                arguments.output = value;
            }
        } else if (word.starts_with("--")) {
            return std::nullopt;
        } else {
            arguments.files.emplace_back(word);
        }
    }
    if (arguments.folder.empty() || arguments.name.empty() || arguments.output.empty()) {
        return std::nullopt;
    }
    return arguments;
}

int report(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

// Writes beside the output and renames over it, so that an interrupted build never leaves a
// truncated source that would compile into a wrong table.
std::optional<std::string> write_output(const std::filesystem::path& output,
                                        const std::string& source) {
    auto temporary = output;
    temporary += ".tmp";
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream << source;
        stream.close();
        if (!stream) {
            return gen_asset_table::GeneratorError{output, "cannot be written"}.message();
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, output, error);
    if (error) {
        return gen_asset_table::GeneratorError{output, "cannot be written: " + error.message()}
            .message();
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    const auto arguments = parse_arguments(argc, argv);
    if (!arguments) {
        std::fputs(usage, stderr);
        return 2;
    }
    const auto name = cpp_source::parse_qualified_name(arguments->name);
    if (!name) {
        std::fprintf(stderr, "gen_asset_table: %s\n", name.error().c_str());
        return 2;
    }
    const auto table = gen_asset_table::build_asset_table(arguments->folder, arguments->files);
    if (!table) {
        return report(table.error().message());
    }
    const auto source =
        gen_asset_table::emit_asset_table_source(*table, name->scope, name->identifier);
    if (auto error = write_output(arguments->output, source)) {
        return report(*error);
    }
    return 0;
}
