#include "shell/access/access_table.h"

#include <algorithm>
#include <utility>

namespace shell {

namespace {

// The bridge's own command for fetching channel data is never refused for want of a grant,
// because the bridge needs it to answer any command at all. Our bridge delivers its replies
// without such a command, so no name is exempt and the exemption in judge() never applies. It
// stays as a step of the judgement so that a bridge which adds such a command names it here.
constexpr std::optional<std::string_view> bridge_channel_data_command = std::nullopt;

std::string in_quotes(std::string_view text) {
    std::string result = "\"";
    result += text;
    result += '"';
    return result;
}

std::expected<std::vector<glob::Pattern>, AccessTableError>
compile_label_patterns(std::span<const std::string_view> sources) {
    std::vector<glob::Pattern> patterns;
    patterns.reserve(sources.size());
    for (auto source : sources) {
        auto pattern = glob::Pattern::compile(source);
        if (!pattern)
            return std::unexpected(AccessTableError{AccessTableError::Kind::LabelPattern,
                                                    std::string(source),
                                                    std::move(pattern.error().message)});
        patterns.push_back(std::move(*pattern));
    }
    return patterns;
}

std::expected<CommandGrant, AccessTableError> compile_grant(const GrantDescription& description) {
    GrantContext context = LocalContext{};
    if (description.kind == GrantKind::Remote) {
        auto pattern = compile_remote_url_pattern(description.url_pattern);
        if (!pattern)
            return std::unexpected(std::move(pattern.error()));
        context = RemoteContext{std::move(*pattern), std::string(description.url_pattern)};
    }
    auto window_patterns = compile_label_patterns(description.window_patterns);
    if (!window_patterns)
        return std::unexpected(std::move(window_patterns.error()));
    auto webview_patterns = compile_label_patterns(description.webview_patterns);
    if (!webview_patterns)
        return std::unexpected(std::move(webview_patterns.error()));
    return CommandGrant{std::move(context), std::move(*window_patterns),
                        std::move(*webview_patterns), std::nullopt};
}

std::expected<void, AccessTableError> compile_commands(std::span<const CommandDescription> commands,
                                                       CommandGrants& into) {
    for (const auto& command : commands) {
        // A command described twice keeps the grants of both, in the order described.
        auto& grants = into[std::string(command.command)];
        for (const auto& grant_description : command.grants) {
            auto grant = compile_grant(grant_description);
            if (!grant)
                return std::unexpected(std::move(grant.error()));
            grants.push_back(std::move(*grant));
        }
    }
    return {};
}

bool context_matches(const GrantContext& context, const PageOrigin& origin) {
    if (std::holds_alternative<LocalContext>(context))
        return std::holds_alternative<LocalOrigin>(origin);
    const auto* remote_origin = std::get_if<RemoteOrigin>(&origin);
    if (!remote_origin)
        return false;
    return std::get<RemoteContext>(context).pattern.test(remote_origin->url);
}

bool any_matches(const std::vector<glob::Pattern>& patterns, std::string_view label) {
    return std::ranges::any_of(
        patterns, [label](const glob::Pattern& pattern) { return pattern.matches(label); });
}

} // namespace

std::string AccessTableError::message() const {
    std::string text = kind == Kind::UrlPattern ? "URL pattern " : "label pattern ";
    text += in_quotes(pattern);
    text += " does not compile: ";
    text += reason;
    return text;
}

std::expected<url_pattern::UrlPattern, AccessTableError>
compile_remote_url_pattern(std::string_view source) {
    auto fail = [source](url_pattern::Error&& error) {
        return std::unexpected(AccessTableError{AccessTableError::Kind::UrlPattern,
                                                std::string(source), std::move(error.message)});
    };

    // 1. Parse the text as a URL-pattern constructor string, without a base URL.
    auto init = url_pattern::parse_constructor_string(source);
    if (!init)
        return fail(std::move(init.error()));

    // 2. Widen the components that a page's URL varies in but the text leaves out, so that
    //    "http://127.0.0.1:*/*" accepts every path, query and fragment on that host.
    auto absent_or_empty = [](const std::optional<std::string>& component) {
        return !component || component->empty();
    };
    if (absent_or_empty(init->search))
        init->search = "*";
    if (absent_or_empty(init->hash))
        init->hash = "*";
    if (absent_or_empty(init->pathname) || init->pathname == "/")
        init->pathname = "*";

    // 3. Compile, matching case-sensitively.
    auto pattern = url_pattern::UrlPattern::create(*init, url_pattern::IgnoreCase::No);
    if (!pattern)
        return fail(std::move(pattern.error()));
    return std::move(*pattern);
}

std::expected<AccessTable, AccessTableError>
compile_access_table(const AccessTableDescription& description) {
    AccessTable table;
    if (auto compiled = compile_commands(description.allowed_commands, table.allowed_commands);
        !compiled)
        return std::unexpected(std::move(compiled.error()));
    if (auto compiled = compile_commands(description.denied_commands, table.denied_commands);
        !compiled)
        return std::unexpected(std::move(compiled.error()));
    return table;
}

Judgement judge(const AccessTable& table, std::string_view command, std::string_view window_label,
                std::string_view webview_label, const PageOrigin& origin) {
    // 1. A denial covering the page's origin refuses the command whatever the labels: a denial
    //    must not be escapable by renaming a window.
    if (auto denied = table.denied_commands.find(command); denied != table.denied_commands.end()) {
        for (const auto& grant : denied->second) {
            if (context_matches(grant.context, origin))
                return Refused{RefusalReason::Denied};
        }
    }

    // 2. A command without an entry is refused, save the bridge's own channel-data command.
    auto allowed = table.allowed_commands.find(command);
    if (allowed == table.allowed_commands.end()) {
        if (bridge_channel_data_command && command == *bridge_channel_data_command)
            return Allowed{};
        return Refused{RefusalReason::NotAllowed};
    }

    // 3. Keep the grants that cover the page's origin and either label; the web view's
    //    patterns are tried first.
    Allowed result;
    for (const auto& grant : allowed->second) {
        if (!context_matches(grant.context, origin))
            continue;
        if (any_matches(grant.webview_patterns, webview_label) ||
            any_matches(grant.window_patterns, window_label))
            result.grants.emplace_back(grant);
    }

    // 4. Nothing kept: refused.
    if (result.grants.empty())
        return Refused{RefusalReason::NoMatchingGrant};
    return result;
}

std::string refusal_message(std::string_view command) {
    std::string message = "Command ";
    message += command;
    message += " not allowed by ACL";
    return message;
}

} // namespace shell
