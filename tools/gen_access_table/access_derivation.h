#pragma once

// Derives the program's access table from its capability files when the program is built.
//
// A capability file names the pages it applies to (the shell's own local pages, and remote pages
// by URL pattern), the windows and web views it covers (by label glob) and the permissions it
// grants. A permission catalogue file names, for one permission namespace, the command each
// permission allows. The access table receives, for every command that one of a capability's
// permissions allows, one grant per page context of that capability: Local first when it applies
// to local pages, then one Remote grant per URL pattern in the capability's order. Every grant
// carries the capability's window and web view patterns and no scope.
//
// Capability file (every member required, no other member accepted):
//   {
//     "identifier": "main-window",            lower-case letters, digits and hyphens
//     "description": "...",
//     "local_pages": true,
//     "remote_url_patterns": ["http://127.0.0.1:*/*"],
//     "windows": ["main"],
//     "webviews": [],
//     "permissions": ["core:window:allow-close"]     namespace ":" permission name
//   }
//
// Permission catalogue file:
//   {
//     "namespace": "core:window",
//     "description": "...",                   optional
//     "permissions": { "allow-close": { "allow": ["close"] } }
//   }
//
// The catalogue holds only what the program grants: permissions that deny commands, default
// sets and scopes are not part of it, and a member naming them is rejected rather than ignored.

#include <expected>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gen_access_table {

struct GeneratorError {
    // The file the problem is in, as it was named to the generator.
    std::filesystem::path file;
    std::string problem;

    // "<file>: <problem>"
    std::string message() const;

    bool operator==(const GeneratorError&) const = default;
};

// The permissions of one namespace, each with the commands it allows.
struct PermissionNamespace {
    std::string name;
    std::map<std::string, std::vector<std::string>, std::less<>> permissions;
};

using PermissionCatalogue = std::map<std::string, PermissionNamespace, std::less<>>;

struct Capability {
    std::filesystem::path file;
    std::string identifier;
    std::string description;
    bool local_pages = false;
    std::vector<std::string> remote_url_patterns;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    // The full command names (such as "plugin:window|close") that the permissions allow,
    // each once, in sorted order.
    std::set<std::string> commands;
};

enum class GrantKind { Local, Remote };

struct DerivedGrant {
    GrantKind kind;
    std::string url_pattern;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;

    bool operator==(const DerivedGrant&) const = default;
};

// Allowed commands by full command name, in sorted key order.
using DerivedTable = std::map<std::string, std::vector<DerivedGrant>>;

// The name pages send a command of the namespace under: "core:window" and "close" give
// "plugin:window|close"; a namespace outside "core", such as "window-state", keeps its name.
std::string command_name(std::string_view permission_namespace, std::string_view command);

// Reads one permission catalogue file into the catalogue; a namespace may be defined once.
std::expected<void, GeneratorError> read_permission_catalogue(const std::filesystem::path& file,
                                                              PermissionCatalogue& catalogue);

// Reads one capability file, resolving its permissions in the catalogue.
std::expected<Capability, GeneratorError> read_capability(const std::filesystem::path& file,
                                                          const PermissionCatalogue& catalogue);

// The same, from the file's text (the file name is used in errors only).
std::expected<Capability, GeneratorError> parse_capability(const std::filesystem::path& file,
                                                           std::string_view text,
                                                           const PermissionCatalogue& catalogue);
std::expected<void, GeneratorError> parse_permission_catalogue(const std::filesystem::path& file,
                                                               std::string_view text,
                                                               PermissionCatalogue& catalogue);

// Applies the derivation rule to the capabilities, in the order given. Two capabilities may not
// share an identifier; the error then names the second file.
std::expected<DerivedTable, GeneratorError>
derive_access_table(std::span<const Capability> capabilities);

// C++ source defining tarnwick::access_table_description() (declared in src/access_table.h) as a
// constant shell::AccessTableDescription of the table. The sources are named in its comment.
std::string emit_access_table_source(const DerivedTable& table,
                                     std::span<const std::filesystem::path> sources);

} // namespace gen_access_table
