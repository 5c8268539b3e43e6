// Turns any file into a C++ byte constant of the program: a header that declares an accessor
// and the size, and a source that holds the bytes.
//
// Usage: embed_file <input> <output header> <output source> <qualified name>
// For the name "tarnwick::embedded::title_bar_script_bytes" the header declares
//     inline constexpr std::size_t title_bar_script_bytes_size = <the file's size>;
//     std::span<const std::uint8_t, title_bar_script_bytes_size> title_bar_script_bytes();
// in namespace tarnwick::embedded.
//
// The bytes are written as string literals, one per line, that the compiler joins into one
// array. A compiler reads a string literal far faster than a list of a million integers, which
// keeps the build of a large file (the window icon's pixels) to a fraction of a second.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct QualifiedName {
    std::string scope; // "tarnwick::embedded", or empty for the global namespace
    std::string identifier;
};

bool is_identifier(std::string_view text) {
    if (text.empty() || (text.front() >= '0' && text.front() <= '9')) {
        return false;
    }
    for (const char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') {
            return false;
        }
    }
    return true;
}

std::expected<QualifiedName, std::string> parse_qualified_name(std::string_view text) {
    const auto last = text.rfind("::");
    QualifiedName name;
    if (last != std::string_view::npos) {
        name.scope = std::string(text.substr(0, last));
        name.identifier = std::string(text.substr(last + 2));
    } else {
        name.identifier = std::string(text);
    }
    std::string_view rest = name.scope;
    while (!rest.empty()) {
        const auto end = rest.find("::");
        if (!is_identifier(rest.substr(0, end))) {
            return std::unexpected("not a C++ qualified name: " + std::string(text));
        }
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    }
    if (!is_identifier(name.identifier)) {
        return std::unexpected("not a C++ qualified name: " + std::string(text));
    }
    return name;
}

std::expected<std::vector<char>, std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::unexpected("cannot open " + path);
    }
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::unexpected("cannot read " + path);
    }
    return bytes;
}

std::expected<void, std::string> write_file(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return std::unexpected("cannot create " + path);
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
        return std::unexpected("cannot write " + path);
    }
    return {};
}

// Appends one byte as it must stand inside an ordinary string literal. Printable ASCII stands as
// itself, so that text files stay readable in the generated source. Every other byte is a
// three-digit octal escape: an octal escape ends after three digits, so a digit that follows it
// can never be read as part of it (a hexadecimal escape has no such limit). '?' is escaped so
// that no sequence reads as a trigraph under an older language mode.
void append_escaped(std::string& out, unsigned char byte) {
    switch (byte) {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '?':
        out += "\\?";
        return;
    default:
        break;
    }
    if (byte >= 0x20 && byte < 0x7f) {
        out += static_cast<char>(byte);
        return;
    }
    out += '\\';
    out += static_cast<char>('0' + ((byte >> 6) & 7));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

// The bytes as adjacent string literals. A literal ends after each line feed of the input, so a
// text file keeps its lines, and otherwise once it is about 100 characters long.
std::string string_literals(const std::vector<char>& bytes) {
    constexpr std::size_t line_length = 100;
    std::string out;
    out.reserve(bytes.size() * 3 + 16);
    out += "    \"";
    std::size_t line_start = out.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        append_escaped(out, byte);
        const bool more = i + 1 < bytes.size();
        if (more && (byte == '\n' || out.size() - line_start >= line_length)) {
            out += "\"\n    \"";
            line_start = out.size();
        }
    }
    out += '"';
    return out;
}

std::string base_name(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string header_text(const QualifiedName& name, const std::string& input_name,
                        std::size_t size) {
    std::string text = "// Generated by embed_file from " + input_name +
                       "; edits are lost at the next build.\n"
                       "#pragma once\n\n"
                       "#include <cstddef>\n#include <cstdint>\n#include <span>\n\n";
    if (!name.scope.empty()) {
        text += "namespace " + name.scope + " {\n\n";
    }
    text += "inline constexpr std::size_t " + name.identifier + "_size = " + std::to_string(size) +
            ";\n\n";
    text += "// The bytes of " + input_name + ", unchanged, as a constant of the program.\n";
    text +=
        "std::span<const std::uint8_t, " + name.identifier + "_size> " + name.identifier + "();\n";
    if (!name.scope.empty()) {
        text += "\n} // namespace " + name.scope + "\n";
    }
    return text;
}

std::string source_text(const QualifiedName& name, const std::string& input_name,
                        const std::string& header_name, const std::vector<char>& bytes) {
    const std::string size = name.identifier + "_size";
    std::string text = "// Generated by embed_file from " + input_name +
                       "; edits are lost at the next build.\n"
                       "#include \"" +
                       header_name + "\"\n\n";
    if (!name.scope.empty()) {
        text += "namespace " + name.scope + " {\n\n";
    }
    // The array holds one byte more than the file: the zero that ends every string literal.
    text += "namespace {\nconstexpr unsigned char bytes[" + size + " + 1] =\n";
    text += string_literals(bytes);
    text += ";\n} // namespace\n\n";
    text += "std::span<const std::uint8_t, " + size + "> " + name.identifier + "() {\n";
    text += "    return std::span<const std::uint8_t, " + size + ">{bytes, " + size + "};\n}\n";
    if (!name.scope.empty()) {
        text += "\n} // namespace " + name.scope + "\n";
    }
    return text;
}

std::expected<void, std::string> embed(const std::string& input, const std::string& header,
                                       const std::string& source, std::string_view name_text) {
    const auto name = parse_qualified_name(name_text);
    if (!name) {
        return std::unexpected(name.error());
    }
    const auto bytes = read_file(input);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    const std::string input_name = base_name(input);
    if (auto written = write_file(header, header_text(*name, input_name, bytes->size()));
        !written) {
        return written;
    }
    return write_file(source, source_text(*name, input_name, base_name(header), *bytes));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: embed_file <input> <output header> <output source> <qualified name>\n",
                   stderr);
        return 2;
    }
    if (const auto result = embed(argv[1], argv[2], argv[3], argv[4]); !result) {
        std::fprintf(stderr, "embed_file: %s\n", result.error().c_str());
        return 1;
    }
    return 0;
}
