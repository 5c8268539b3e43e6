#include "tools/cpp_source/cpp_source.h"

namespace cpp_source {

namespace {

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

} // namespace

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

std::string string_literals(std::string_view bytes) {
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

} // namespace cpp_source
