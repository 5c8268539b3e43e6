// gen_access_table: writes the program's access table as C++ source, derived from its
// capability files and the permission catalogue, when the program is built.
//
//   gen_access_table --catalogue <file.json>... --output <file.cpp> <capability.json>...
//
// Any problem in a file ends the tool with status 1 and one line on the standard error stream,
// "<file>: error: <problem>", and leaves the output as it was; a wrong command line ends it with
// status 2.

#include "tools/gen_access_table/access_derivation.h"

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
    std::vector<std::filesystem::path> catalogues;
    std::vector<std::filesystem::path> capabilities;
    std::filesystem::path output;
};

constexpr const char* usage =
    "usage: gen_access_table --catalogue <file.json>... --output <file.cpp> <capability.json>...\n";

std::optional<Arguments> parse_arguments(int argc, char** argv) {
    Arguments arguments;
    std::vector<std::string_view> words(argv + 1, argv + argc);
    for (std::size_t index = 0; index < words.size(); ++index) {
        auto word = words[index];
        if (word == "--catalogue" || word == "--output") {
            if (index + 1 == words.size())
                return std::nullopt;
            std::filesystem::path value(words[++index]);
            if (word == "--catalogue")
                arguments.catalogues.push_back(std::move(value));
            else
                arguments.output = std::move(value);
        } else if (word.starts_with("--")) {
            return std::nullopt;
        } else {
            arguments.capabilities.emplace_back(word);
        }
    }
    if (arguments.output.empty())
        return std::nullopt;
    return arguments;
}

int report(const gen_access_table::GeneratorError& error) {
    std::fprintf(stderr, "%s\n", error.message().c_str());
    return 1;
}

// Writes beside the output and renames over it, so that an interrupted build never leaves a
// truncated source that would compile into a wrong table.
std::optional<gen_access_table::GeneratorError> write_output(const std::filesystem::path& output,
                                                             const std::string& source) {
    auto temporary = output;
    temporary += ".tmp";
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream << source;
        stream.close();
        if (!stream)
            return gen_access_table::GeneratorError{output, "cannot be written"};
    }
    std::error_code error;
    std::filesystem::rename(temporary, output, error);
    if (error)
        return gen_access_table::GeneratorError{output, "cannot be written: " + error.message()};
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    auto arguments = parse_arguments(argc, argv);
    if (!arguments) {
        std::fputs(usage, stderr);
        return 2;
    }

    gen_access_table::PermissionCatalogue catalogue;
    for (const auto& file : arguments->catalogues) {
        if (auto read = gen_access_table::read_permission_catalogue(file, catalogue); !read)
            return report(read.error());
    }

    std::vector<gen_access_table::Capability> capabilities;
    for (const auto& file : arguments->capabilities) {
        auto capability = gen_access_table::read_capability(file, catalogue);
        if (!capability)
            return report(capability.error());
        capabilities.push_back(std::move(*capability));
    }

    auto table = gen_access_table::derive_access_table(capabilities);
    if (!table)
        return report(table.error());

    auto source = gen_access_table::emit_access_table_source(*table, arguments->capabilities);
    if (auto error = write_output(arguments->output, source))
        return report(*error);
    return 0;
}
