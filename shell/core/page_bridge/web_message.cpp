/*
 * Parses the page's text messages into Hello or Request, and writes the JSON for the two answers.
 * A request is consumed from left to right through one shrinking view: the word, the generation,
 * the id, then the command.
 */
#include "shell/core/page_bridge/web_message.h"

#include "lib/unicode/wtf8.h"

#include <charconv>

namespace shell::page_bridge::web_message {

namespace {

// A whole number in decimal at the start of the text, followed by one space.
std::optional<std::uint64_t> read_number(std::string_view& text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end is compared before it is read, since the text may stop after the digits. "0 " and
    // "70 " pass; "07 ", "-7 " and a value over 64 bits are refused.
    if (error != std::errc{} || end == text.data() || end == text.data() + text.size() ||
        *end != ' ' || (text.front() == '0' && end - text.data() > 1)) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    return value;
}

} // namespace

Result<Message> read_message(std::string_view text) {
    if (text == hello_kind) {
        return Hello{};
    }
    if (!text.starts_with(request_kind) || !text.substr(request_kind.size()).starts_with(' ')) {
        return fail("the page bridge's message is not well-formed");
    }
    text.remove_prefix(request_kind.size() + 1);
    const auto generation = read_number(text);
    // The order matters, as each successful read moves the same view past its number and space. A
    // failed step skips the later ones, so the single check of command covers all three.
    const auto id = generation ? read_number(text) : std::nullopt;
    auto command = id ? unicode::json_string_to_wtf8(text) : std::nullopt;
    if (!command) {
        return fail("the page bridge's message is not well-formed");
    }
    return Request{*generation, *id, std::move(*command)};
}

std::string hello_json(std::uint64_t generation) {
    return R"({"kind":")" + std::string(hello_kind) + R"(","generation":)" +
           std::to_string(generation) + "}";
}

std::string reply_json(std::uint64_t generation, std::uint64_t id,
                       const Result<std::string>& reply) {
    std::string json = R"({"kind":")" + std::string(reply_kind) + R"(","generation":)" +
                       std::to_string(generation) + R"(,"id":)" + std::to_string(id);
    if (reply) {
        json += R"(,"ok":true,"value":)";
        // The value goes in unescaped, so a reply must already be JSON: a string brings its own
        // quotes. The error's message is plain text and is escaped.
        json += reply->empty() ? "null" : *reply;
    } else {
        json += R"(,"ok":false,"message":")";
        json += unicode::escape_as_json(reply.error().message);
        json += '"';
    }
    json += '}';
    return json;
}

} // namespace shell::page_bridge::web_message
