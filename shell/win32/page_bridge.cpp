#include "shell/win32/page_bridge.h"

#include "shell/core/origin.h"
#include "shell/core/page_bridge/web_message.h"

#include <cstdint>
#include <utility>
#include <variant>

namespace shell::win32 {

namespace web_message = shell::page_bridge::web_message;

PageBridge::PageBridge(std::function<void(PageRequest, PageReply)> on_page_request,
                       std::function<void(const std::string&)> post)
    : m_state(std::make_shared<State>()) {
    m_state->on_page_request = std::move(on_page_request);
    m_state->post = std::move(post);
}

void PageBridge::commit(std::string address) {
    m_state->document.commit(std::move(address));
}

void PageBridge::end() {
    m_state->document.end();
}

void PageBridge::tell_generation() {
    const State& state = *m_state;
    if (state.document.page_url_of(state.document.generation())) {
        state.post(web_message::hello_json(state.document.generation()));
    }
}

void PageBridge::take(std::string_view text, std::string_view sender) {
    auto message = web_message::read_message(text);
    if (!message) {
        return; // no id to answer to
    }
    State& state = *m_state;
    if (std::holds_alternative<page_bridge::Hello>(*message)) {
        state.post(web_message::hello_json(state.document.generation()));
        return;
    }
    auto& request = std::get<page_bridge::Request>(*message);
    const std::uint64_t generation = request.generation;
    const std::uint64_t id = request.id;
    auto page_url = state.document.page_url_of(generation);
    // A document without an origin of its own is refused by the shell itself: its sender's
    // address says nothing.
    if (page_url && !page_url->empty() && !same_origin(sender, *page_url)) {
        page_url = fail(page_bridge::stale_document_message);
    }
    if (!page_url) {
        state.post(web_message::reply_json(generation, id, std::unexpected(page_url.error())));
        return;
    }
    if (!state.on_page_request) {
        state.post(
            web_message::reply_json(generation, id, fail("the shell takes no page commands")));
        return;
    }
    const std::weak_ptr<State> weak = m_state;
    // A copy: the shell may drop this bridge while it handles the request.
    const auto handler = state.on_page_request;
    // The shared reply settles once, and rejects the page's promise when the shell drops it.
    handler(PageRequest{std::move(request.command), std::move(*page_url)},
            page_bridge::make_reply([weak, generation, id](const Result<std::string>& reply) {
                const auto owner = weak.lock();
                if (!owner || owner->document.generation() != generation) {
                    return;
                }
                owner->post(web_message::reply_json(generation, id, reply));
            }));
}

} // namespace shell::win32
