#pragma once

// The shell's permission state: which page may ask the shell for which command.
//
// Pages are untrusted. Every command a page sends through the page-command bridge is judged
// against an AccessTable before anything runs, by the page's origin (the shell's own asset
// origin, or the current URL of a remote page) and by the labels of the window and web view that
// sent it. Whatever the table does not grant is refused.
//
// The table is built once from a constant AccessTableDescription (which a build-time generator
// derives from the program's capability files) and is read-only afterwards.

#include "lib/glob/glob.h"
#include "lib/url_pattern/url_pattern.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace shell {

// ---------------------------------------------------------------------------------------------
// The constant description the table is compiled from. Everything here points into static
// storage of the program (the generated source), so the description is trivially a constant.

enum class GrantKind { Local, Remote };

struct GrantDescription {
    GrantKind kind;
    // The URL pattern's constructor string for a Remote grant; empty for a Local one.
    std::string_view url_pattern;
    std::span<const std::string_view> window_patterns;
    std::span<const std::string_view> webview_patterns;
};

struct CommandDescription {
    // The full command name as pages send it, such as "plugin:window|close".
    std::string_view command;
    std::span<const GrantDescription> grants;
};

struct AccessTableDescription {
    std::span<const CommandDescription> allowed_commands;
    std::span<const CommandDescription> denied_commands;
};

// ---------------------------------------------------------------------------------------------
// The run-time table.

// A grant for pages of the shell's own asset origin.
struct LocalContext {};

// A grant for remote pages whose current URL the compiled pattern accepts. The source text is
// kept beside the compiled pattern so that the table can be inspected and reported.
struct RemoteContext {
    url_pattern::UrlPattern pattern;
    std::string source;
};

using GrantContext = std::variant<LocalContext, RemoteContext>;

// Scopes narrow what a granted command may touch. This program defines none, but the table
// keeps their place so that a grant's scope key always has somewhere to point.
using ScopeKey = std::uint64_t;

struct Scope {
    std::vector<std::string> allowed;
    std::vector<std::string> denied;
};

// One way in which a command may be allowed (or, in the denied map, refused).
struct CommandGrant {
    GrantContext context;
    std::vector<glob::Pattern> window_patterns;
    std::vector<glob::Pattern> webview_patterns;
    std::optional<ScopeKey> scope;
};

using CommandGrants = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct AccessTable {
    CommandGrants allowed_commands;
    CommandGrants denied_commands;
    std::map<ScopeKey, Scope> command_scopes;
    // Keyed by the command namespace the scope applies to, such as "plugin:window".
    std::map<std::string, Scope, std::less<>> global_scopes;
};

struct AccessTableError {
    enum class Kind { UrlPattern, LabelPattern };
    Kind kind;
    // The pattern text that failed, exactly as the description holds it.
    std::string pattern;
    // What the pattern library said about it.
    std::string reason;

    // A sentence naming the pattern, for the configuration thread's failure.
    std::string message() const;

    bool operator==(const AccessTableError&) const = default;
};

// Compiles every pattern of the description. Remote URL patterns are compiled with the
// defaults the table relies on (see compile_remote_url_pattern); label patterns as globs.
// The first pattern that does not compile is the error.
std::expected<AccessTable, AccessTableError>
compile_access_table(const AccessTableDescription& description);

// Compiles one remote URL pattern the way the access table does: parsed as a URL-pattern
// constructor string without a base URL, with an absent or empty search and hash, and an
// absent, empty or "/" pathname, each widened to "*", and matched case-sensitively.
std::expected<url_pattern::UrlPattern, AccessTableError>
compile_remote_url_pattern(std::string_view source);

// ---------------------------------------------------------------------------------------------
// Judging a request.

// A page of the shell's own asset origin (or of another custom scheme the shell serves).
// Such pages are recognised by the shell, never by what the page claims, so no URL is kept.
struct LocalOrigin {};

// Any other page, with the current URL the web view reports for it.
struct RemoteOrigin {
    std::string url;
};

using PageOrigin = std::variant<LocalOrigin, RemoteOrigin>;

// Why a request was refused. The page is told the same thing in every case (refusal_message);
// the reason is for the shell's own use and for tests.
enum class RefusalReason {
    // A grant of the denied map covers the page.
    Denied,
    // The allowed map has no entry for the command.
    NotAllowed,
    // The command has grants, but none covers this page, window and web view.
    NoMatchingGrant,
};

struct Refused {
    RefusalReason reason;
};

// The grants that cover the request, pointing into the table they were judged by.
struct Allowed {
    std::vector<std::reference_wrapper<const CommandGrant>> grants;
};

using Judgement = std::variant<Refused, Allowed>;

Judgement judge(const AccessTable& table, std::string_view command, std::string_view window_label,
                std::string_view webview_label, const PageOrigin& origin);

// The message a page's request fails with when the command is refused:
// "Command " + the command name as sent + " not allowed by ACL".
std::string refusal_message(std::string_view command);

} // namespace shell
