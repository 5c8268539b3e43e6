/*
 * Tracks which document's requests still count, and wraps each request's answer so that it is
 * delivered once, even when the reply is dropped uncalled.
 */
#include "shell/core/page_bridge/protocol.h"

#include <memory>
#include <utility>

namespace shell::page_bridge {

namespace {

// Settles once, and with unanswered_message when it is dropped unsettled. The shell's reply
// function may be copied around, so its copies share this.
class PendingReply {
public:
    explicit PendingReply(std::function<void(const Result<std::string>&)> settle)
        : m_settle(std::move(settle)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        if (m_settle) {
            m_settle(fail(unanswered_message));
        }
    }

    void settle(const Result<std::string>& result) {
        // Emptied before the call, so neither a later call, one made from inside settle, nor the
        // destructor settles again.
        auto settle = std::exchange(m_settle, nullptr);
        if (settle) {
            settle(result);
        }
    }

private:
    std::function<void(const Result<std::string>&)> m_settle;
};

} // namespace

void CommittedDocument::commit(std::string page_url) {
    ++m_generation;
    m_page_url = std::move(page_url);
}

void CommittedDocument::end() {
    ++m_generation;
    m_page_url.reset();
}

Result<std::string> CommittedDocument::page_url_of(std::uint64_t generation) const {
    // The number alone is not enough: after a first commit (1) and end (2), generation 2 matches
    // but has no address.
    if (generation != m_generation || !m_page_url) {
        return fail(stale_document_message);
    }
    return *m_page_url;
}

PageReply make_reply(std::function<void(const Result<std::string>&)> settle) {
    auto pending = std::make_shared<PendingReply>(std::move(settle));
    // Copies of the lambda share one PendingReply, whose destructor runs when the last copy goes.
    return [pending](Result<std::string> result) { pending->settle(result); };
}

} // namespace shell::page_bridge
