/*
 * Builds each script as text: an embedded function expression followed by a call that passes the
 * names object and, for the two scripts that define a global, its name. Those two check the name
 * before any text is built and return the failure in place of a script. Nothing is kept between
 * calls.
 */
#include "shell/core/page_bridge/script.h"

#include "isolated_world_js.h"
#include "lib/unicode/ascii.h"
#include "lib/unicode/wtf8.h"
#include "main_world_js.h"
#include "shell/core/page_bridge/protocol.h"
#include "web_messages_js.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

namespace shell::page_bridge {

namespace {

std::string text_of(std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string json_text(std::string_view text) {
    return "\"" + unicode::escape_as_json(text) + "\"";
}

// The script's function called with the names, and with the global's name when it has one.
std::string called(std::string source, std::string_view global_name = {}) {
    // The parenthesis lands right behind the embedded source, so that source must end as an
    // expression that can be called. For the global "app" the tail is ({"bridge": ...}, "app");
    source += "(" + script_names_json();
    if (!global_name.empty()) {
        source += ", " + json_text(global_name);
    }
    source += ");\n";
    return source;
}

Result<void> check_global_name(std::string_view global_name) {
    const auto is_identifier_character = [](char c) {
        return unicode::is_ascii_alphanumeric(static_cast<unsigned char>(c)) || c == '_' ||
               c == '$';
    };
    // Emptiness is tested first because front() needs a character and all_of holds for an empty
    // range. "app_1" passes, "1app" fails on its digit and "my-app" on its hyphen.
    if (global_name.empty() ||
        unicode::is_ascii_digit(static_cast<unsigned char>(global_name.front())) ||
        !std::ranges::all_of(global_name, is_identifier_character)) {
        return fail("the page bridge's global \"" + std::string(global_name) +
                    "\" is not a plain script identifier");
    }
    return {};
}

} // namespace

std::string script_names_json() {
    const std::pair<std::string_view, std::string_view> names[] = {
        {"bridge", bridge_name}, {"requestEvent", request_event}, {"replyEvent", reply_event},
        {"hello", hello_kind},   {"request", request_kind},       {"reply", reply_kind},
    };
    std::string json = "{";
    for (const auto& [key, value] : names) {
        // Past the opening brace alone, a pair is already written and needs a comma after it.
        if (json.size() > 1) {
            json += ", ";
        }
        json += json_text(key) + ": " + json_text(value);
    }
    return json + "}";
}

Result<std::string> page_script(std::string_view global_name) {
    SHELL_TRY(check_global_name(global_name));
    return called(text_of(embedded::main_world_js()), global_name);
}

std::string isolated_world_script() {
    return called(text_of(embedded::isolated_world_js()));
}

Result<std::string> web_message_page_script(std::string_view global_name) {
    SHELL_TRY(check_global_name(global_name));
    return called(text_of(embedded::web_messages_js()), global_name);
}

} // namespace shell::page_bridge
