#include "tools/gen_access_table/access_derivation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <utility>

namespace gen_access_table {

namespace {

using Json = nlohmann::json;

// A problem found in a file, before the file's name is attached to it.
using Problem = std::string;

std::string in_quotes(std::string_view text) {
    std::string result = "\"";
    result += text;
    result += '"';
    return result;
}

std::string member_name(std::string_view name) {
    return "member " + in_quotes(name);
}

// Walks a JSON text without building it, to report where the text breaks the JSON grammar
// (the library's non-throwing parse only says that it does) and to find members named twice
// in one object, which the library would silently reduce to the last one.
class SyntaxChecker final : public nlohmann::json_sax<Json> {
public:
    const std::optional<Problem>& problem() const { return m_problem; }

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        m_members.emplace_back();
        return true;
    }
    bool key(string_t& name) override {
        if (!m_members.back().insert(name).second) {
            m_problem = member_name(name) + " appears twice in one object";
            return false;
        }
        return true;
    }
    bool end_object() override {
        m_members.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& error) override {
        // The library's text starts with its own error code in brackets, which says nothing to
        // the reader of a build log.
        std::string_view text = error.what();
        if (auto end = text.find("] "); text.starts_with('[') && end != std::string_view::npos)
            text.remove_prefix(end + 2);
        m_problem = "not valid JSON: " + std::string(text);
        return false;
    }

private:
    std::vector<std::set<std::string>> m_members;
    std::optional<Problem> m_problem;
};

std::expected<Json, Problem> parse_json(std::string_view text) {
    SyntaxChecker checker;
    if (!Json::sax_parse(text, &checker)) {
        if (const auto& problem = checker.problem())
            return std::unexpected(*problem);
        return std::unexpected(Problem{"not valid JSON"});
    }
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded())
        return std::unexpected(Problem{"not valid JSON"});
    return value;
}

std::expected<std::string, Problem> read_text(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::unexpected("cannot be read: " + std::string(std::strerror(errno)));
    std::ostringstream text;
    text << stream.rdbuf();
    if (stream.bad())
        return std::unexpected(Problem{"cannot be read"});
    return std::move(text).str();
}

bool is_name_character(char c, char separator) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == separator;
}

// Lower-case letters and digits, words joined by the separator ("allow-close", "start_dragging").
bool is_name(std::string_view text, char separator) {
    return !text.empty() && std::ranges::all_of(text, [separator](char c) {
        return is_name_character(c, separator);
    });
}

bool is_kebab_name(std::string_view text) {
    return is_name(text, '-');
}
bool is_snake_name(std::string_view text) {
    return is_name(text, '_');
}

// "core:window", "window-state": kebab names joined by colons.
bool is_namespace(std::string_view text) {
    while (true) {
        auto colon = text.find(':');
        if (!is_kebab_name(text.substr(0, colon)))
            return false;
        if (colon == std::string_view::npos)
            return true;
        text.remove_prefix(colon + 1);
    }
}

// Reads the members of one JSON object, each problem worded with the object's context.
class ObjectReader {
public:
    ObjectReader(const Json& object, std::string context)
        : m_object(object), m_context(std::move(context)) {}

    std::expected<void, Problem> only_members(std::initializer_list<std::string_view> known) const {
        for (const auto& [name, value] : m_object.items()) {
            if (std::ranges::find(known, std::string_view(name)) == known.end())
                return fail("unknown " + member_name(name));
        }
        return {};
    }

    std::expected<std::reference_wrapper<const Json>, Problem> member(std::string_view name) const {
        auto found = m_object.find(name);
        if (found == m_object.end())
            return fail("missing " + member_name(name));
        return std::cref(*found);
    }

    std::expected<std::string, Problem> string_member(std::string_view name) const {
        auto value = member(name);
        if (!value)
            return std::unexpected(std::move(value.error()));
        if (!value->get().is_string())
            return fail(wrong_type(name, "a string", value->get()));
        return value->get().get<std::string>();
    }

    std::expected<bool, Problem> boolean_member(std::string_view name) const {
        auto value = member(name);
        if (!value)
            return std::unexpected(std::move(value.error()));
        if (!value->get().is_boolean())
            return fail(wrong_type(name, "true or false", value->get()));
        return value->get().get<bool>();
    }

    // An array of non-empty strings.
    std::expected<std::vector<std::string>, Problem>
    string_array_member(std::string_view name) const {
        auto value = member(name);
        if (!value)
            return std::unexpected(std::move(value.error()));
        const Json& array = value->get();
        if (!array.is_array())
            return fail(wrong_type(name, "an array of strings", array));
        std::vector<std::string> strings;
        for (std::size_t index = 0; index < array.size(); ++index) {
            const Json& element = array[index];
            if (!element.is_string())
                return fail(member_name(name) + " must hold only strings, but element " +
                            std::to_string(index) + " is " + article_type(element));
            if (element.get_ref<const std::string&>().empty())
                return fail(member_name(name) + " holds an empty string at element " +
                            std::to_string(index));
            strings.push_back(element.get<std::string>());
        }
        return strings;
    }

    std::unexpected<Problem> fail(std::string_view problem) const {
        return std::unexpected(m_context + std::string(problem));
    }

    static std::string article_type(const Json& value) {
        std::string_view type = value.type_name();
        if (value.is_array() || value.is_object())
            return "an " + std::string(type);
        return "a " + std::string(type);
    }

private:
    static std::string wrong_type(std::string_view name, std::string_view expected,
                                  const Json& value) {
        return member_name(name) + " must be " + std::string(expected) + ", not " +
               article_type(value);
    }

    const Json& m_object;
    std::string m_context;
};

std::expected<const Json*, Problem> top_level_object(const Json& value, std::string_view what) {
    if (!value.is_object())
        return std::unexpected("the " + std::string(what) + " must be a JSON object, not " +
                               ObjectReader::article_type(value));
    return &value;
}

std::expected<PermissionNamespace, Problem> parse_catalogue_value(const Json& value) {
    auto object = top_level_object(value, "permission catalogue");
    if (!object)
        return std::unexpected(std::move(object.error()));
    ObjectReader reader(**object, "");
    if (auto known = reader.only_members({"namespace", "description", "permissions"}); !known)
        return std::unexpected(std::move(known.error()));

    auto name = reader.string_member("namespace");
    if (!name)
        return std::unexpected(std::move(name.error()));
    if (!is_namespace(*name))
        return std::unexpected(member_name("namespace") +
                               " must be lower-case names joined by colons, such as "
                               "\"core:window\", not " +
                               in_quotes(*name));
    if ((*object)->contains("description")) {
        if (auto description = reader.string_member("description"); !description)
            return std::unexpected(std::move(description.error()));
    }

    auto permissions = reader.member("permissions");
    if (!permissions)
        return std::unexpected(std::move(permissions.error()));
    if (!permissions->get().is_object())
        return std::unexpected(member_name("permissions") + " must be an object, not " +
                               ObjectReader::article_type(permissions->get()));

    PermissionNamespace result{*name, {}};
    for (const auto& [permission, definition] : permissions->get().items()) {
        if (!is_kebab_name(permission))
            return std::unexpected("permission " + in_quotes(permission) +
                                   " must be a lower-case name with hyphens, such as "
                                   "\"allow-close\"");
        std::string context = "permission " + in_quotes(permission) + ": ";
        if (!definition.is_object())
            return std::unexpected(context + "must be an object, not " +
                                   ObjectReader::article_type(definition));
        ObjectReader permission_reader(definition, context);
        if (auto known = permission_reader.only_members({"allow"}); !known)
            return std::unexpected(std::move(known.error()));
        auto commands = permission_reader.string_array_member("allow");
        if (!commands)
            return std::unexpected(std::move(commands.error()));
        if (commands->empty())
            return std::unexpected(context + "allows no command");
        for (const auto& command : *commands) {
            if (!is_snake_name(command))
                return std::unexpected(context + "the command " + in_quotes(command) +
                                       " is not a lower-case name with underscores");
        }
        result.permissions.emplace(permission, std::move(*commands));
    }
    return result;
}

std::expected<Capability, Problem> parse_capability_value(const Json& value,
                                                          const PermissionCatalogue& catalogue) {
    auto object = top_level_object(value, "capability");
    if (!object)
        return std::unexpected(std::move(object.error()));
    ObjectReader reader(**object, "");
    if (auto known =
            reader.only_members({"identifier", "description", "local_pages", "remote_url_patterns",
                                 "windows", "webviews", "permissions"});
        !known)
        return std::unexpected(std::move(known.error()));

    Capability capability;
    auto identifier = reader.string_member("identifier");
    if (!identifier)
        return std::unexpected(std::move(identifier.error()));
    if (!is_kebab_name(*identifier))
        return std::unexpected(member_name("identifier") +
                               " must be lower-case letters, digits and hyphens, not " +
                               in_quotes(*identifier));
    capability.identifier = std::move(*identifier);

    auto description = reader.string_member("description");
    if (!description)
        return std::unexpected(std::move(description.error()));
    capability.description = std::move(*description);

    auto local_pages = reader.boolean_member("local_pages");
    if (!local_pages)
        return std::unexpected(std::move(local_pages.error()));
    capability.local_pages = *local_pages;

    for (auto [name, into] :
         {std::pair{"remote_url_patterns", &capability.remote_url_patterns},
          std::pair{"windows", &capability.windows}, std::pair{"webviews", &capability.webviews}}) {
        auto patterns = reader.string_array_member(name);
        if (!patterns)
            return std::unexpected(std::move(patterns.error()));
        *into = std::move(*patterns);
    }

    auto permissions = reader.string_array_member("permissions");
    if (!permissions)
        return std::unexpected(std::move(permissions.error()));
    std::set<std::string_view> seen;
    for (const auto& permission : *permissions) {
        if (!seen.insert(permission).second)
            return std::unexpected("permission " + in_quotes(permission) + " is listed twice");
        // The permission's name is its last colon-separated part; the namespace is the rest.
        auto colon = permission.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == permission.size())
            return std::unexpected("permission " + in_quotes(permission) +
                                   " must be written with its namespace, as "
                                   "\"namespace:permission\"");
        auto namespace_name = std::string_view(permission).substr(0, colon);
        auto permission_name = std::string_view(permission).substr(colon + 1);
        auto definitions = catalogue.find(namespace_name);
        if (definitions == catalogue.end())
            return std::unexpected("permission " + in_quotes(permission) + " is of the namespace " +
                                   in_quotes(namespace_name) +
                                   ", which the permission catalogue does not hold");
        auto commands = definitions->second.permissions.find(permission_name);
        if (commands == definitions->second.permissions.end())
            return std::unexpected("permission " + in_quotes(permission) +
                                   " is not in the permission catalogue of the namespace " +
                                   in_quotes(namespace_name));
        for (const auto& command : commands->second)
            capability.commands.insert(command_name(namespace_name, command));
    }

    // A capability that cannot grant anything is a mistake in the file, not a policy.
    if (!capability.local_pages && capability.remote_url_patterns.empty())
        return std::unexpected(Problem{"the capability applies to no page: \"local_pages\" is "
                                       "false and \"remote_url_patterns\" is empty"});
    if (capability.windows.empty() && capability.webviews.empty())
        return std::unexpected(Problem{"the capability covers no window or web view: "
                                       "\"windows\" and \"webviews\" are both empty"});
    if (capability.commands.empty())
        return std::unexpected(Problem{"the capability grants nothing: \"permissions\" is empty"});
    return capability;
}

// A C++ string literal holding the text byte for byte. Bytes outside printable ASCII become
// three-digit octal escapes, which (unlike hexadecimal ones) cannot swallow a following digit;
// question marks are escaped so that compilers do not warn of trigraphs in a glob such as "a??=".
std::string cpp_literal(std::string_view text) {
    std::string literal = "\"";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '?') {
            literal += '\\';
            literal += c;
        } else if (byte >= 0x20 && byte < 0x7f) {
            literal += c;
        } else {
            literal += '\\';
            literal += static_cast<char>('0' + ((byte >> 6) & 7));
            literal += static_cast<char>('0' + ((byte >> 3) & 7));
            literal += static_cast<char>('0' + (byte & 7));
        }
    }
    literal += '"';
    return literal;
}

// A file name made safe for a line comment.
std::string comment_text(const std::filesystem::path& file) {
    std::string text = file.string();
    std::ranges::replace_if(
        text, [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
    return text;
}

} // namespace

std::string GeneratorError::message() const {
    return file.string() + ": error: " + problem;
}

std::string command_name(std::string_view permission_namespace, std::string_view command) {
    constexpr std::string_view core_prefix = "core:";
    if (permission_namespace.starts_with(core_prefix))
        permission_namespace.remove_prefix(core_prefix.size());
    std::string name = "plugin:";
    name += permission_namespace;
    name += '|';
    name += command;
    return name;
}

std::expected<void, GeneratorError> parse_permission_catalogue(const std::filesystem::path& file,
                                                               std::string_view text,
                                                               PermissionCatalogue& catalogue) {
    auto value = parse_json(text);
    if (!value)
        return std::unexpected(GeneratorError{file, std::move(value.error())});
    auto definitions = parse_catalogue_value(*value);
    if (!definitions)
        return std::unexpected(GeneratorError{file, std::move(definitions.error())});
    if (catalogue.contains(definitions->name))
        return std::unexpected(GeneratorError{
            file, "the namespace " + in_quotes(definitions->name) + " is defined a second time"});
    auto name = definitions->name;
    catalogue.emplace(std::move(name), std::move(*definitions));
    return {};
}

std::expected<void, GeneratorError> read_permission_catalogue(const std::filesystem::path& file,
                                                              PermissionCatalogue& catalogue) {
    auto text = read_text(file);
    if (!text)
        return std::unexpected(GeneratorError{file, std::move(text.error())});
    return parse_permission_catalogue(file, *text, catalogue);
}

std::expected<Capability, GeneratorError> parse_capability(const std::filesystem::path& file,
                                                           std::string_view text,
                                                           const PermissionCatalogue& catalogue) {
    auto value = parse_json(text);
    if (!value)
        return std::unexpected(GeneratorError{file, std::move(value.error())});
    auto capability = parse_capability_value(*value, catalogue);
    if (!capability)
        return std::unexpected(GeneratorError{file, std::move(capability.error())});
    capability->file = file;
    return std::move(*capability);
}

std::expected<Capability, GeneratorError> read_capability(const std::filesystem::path& file,
                                                          const PermissionCatalogue& catalogue) {
    auto text = read_text(file);
    if (!text)
        return std::unexpected(GeneratorError{file, std::move(text.error())});
    return parse_capability(file, *text, catalogue);
}

std::expected<DerivedTable, GeneratorError>
derive_access_table(std::span<const Capability> capabilities) {
    DerivedTable table;
    std::map<std::string_view, const Capability*> by_identifier;
    for (const auto& capability : capabilities) {
        auto [earlier, inserted] = by_identifier.emplace(capability.identifier, &capability);
        if (!inserted)
            return std::unexpected(GeneratorError{
                capability.file, "the identifier " + in_quotes(capability.identifier) +
                                     " is already the identifier of " +
                                     earlier->second->file.string()});

        std::vector<DerivedGrant> grants;
        if (capability.local_pages)
            grants.push_back({GrantKind::Local, {}, capability.windows, capability.webviews});
        for (const auto& pattern : capability.remote_url_patterns)
            grants.push_back({GrantKind::Remote, pattern, capability.windows, capability.webviews});
        for (const auto& command : capability.commands) {
            auto& entry = table[command];
            entry.insert(entry.end(), grants.begin(), grants.end());
        }
    }
    return table;
}

std::string emit_access_table_source(const DerivedTable& table,
                                     std::span<const std::filesystem::path> sources) {
    std::string out;
    out += "// The program's access table, generated by gen_access_table from the capability "
           "files below.\n"
           "// The build writes it again whenever one of them changes; edit those instead.\n";
    for (const auto& source : sources)
        out += "//   " + comment_text(source) + "\n";
    out += "\n"
           "#include \"src/access_table.h\"\n"
           "\n"
           "#include \"shell/access/access_table.h\"\n"
           "\n"
           "#include <string_view>\n"
           "\n"
           "namespace tarnwick {\n"
           "\n"
           "namespace {\n";

    // Label lists that several grants share are written once.
    std::map<std::vector<std::string>, std::string> label_lists;
    auto label_list = [&](const std::vector<std::string>& labels) -> std::string {
        if (labels.empty())
            return "{}";
        auto found = label_lists.find(labels);
        if (found != label_lists.end())
            return found->second;
        std::string name = "label_patterns_" + std::to_string(label_lists.size());
        out += "\nconstexpr std::string_view " + name + "[] = {";
        for (std::size_t index = 0; index < labels.size(); ++index)
            out += (index == 0 ? "" : ", ") + cpp_literal(labels[index]);
        out += "};\n";
        label_lists.emplace(labels, name);
        return name;
    };

    std::vector<std::string> grant_arrays;
    for (const auto& [command, grants] : table) {
        std::vector<std::string> rows;
        for (const auto& grant : grants) {
            std::string windows = label_list(grant.windows);
            std::string webviews = label_list(grant.webviews);
            std::string kind = grant.kind == GrantKind::Local ? "shell::GrantKind::Local"
                                                              : "shell::GrantKind::Remote";
            rows.push_back("    {" + kind + ", " + cpp_literal(grant.url_pattern) + ", " + windows +
                           ", " + webviews + "},\n");
        }
        std::string name = "grants_" + std::to_string(grant_arrays.size());
        out += "\n// " + cpp_literal(command) + "\n";
        out += "constexpr shell::GrantDescription " + name + "[] = {\n";
        for (const auto& row : rows)
            out += row;
        out += "};\n";
        grant_arrays.push_back(std::move(name));
    }

    std::string allowed = "{}";
    if (!table.empty()) {
        allowed = "allowed_commands";
        out += "\nconstexpr shell::CommandDescription allowed_commands[] = {\n";
        std::size_t index = 0;
        for (const auto& [command, grants] : table)
            out += "    {" + cpp_literal(command) + ", " + grant_arrays[index++] + "},\n";
        out += "};\n";
    }

    out += "\n"
           "} // namespace\n"
           "\n"
           "const shell::AccessTableDescription& access_table_description() {\n"
           "    // The capabilities grant commands only; nothing is denied.\n"
           "    static constexpr shell::AccessTableDescription description{" +
           allowed +
           ", {}};\n"
           "    return description;\n"
           "}\n"
           "\n"
           "} // namespace tarnwick\n";
    return out;
}

} // namespace gen_access_table
