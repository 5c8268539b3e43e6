#pragma once

// The Windows backend's end of the page-command bridge: the web messages of the top-level
// document (shell/core/page_bridge/web_message.h), judged by the document whose load committed
// last and by the web view's own record of their sender, handed to the shell, and answered by
// posting the reply back to the page.

#include "shell/core/backend.h"
#include "shell/core/page_bridge/protocol.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace shell::win32 {

class PageBridge {
public:
    // on_page_request takes the page's commands; post sends JSON to the document shown.
    PageBridge(std::function<void(PageRequest, PageReply)> on_page_request,
               std::function<void(const std::string&)> post);

    // A new document of the top frame started at the address: only its requests are taken from
    // now on, judged by that address.
    void commit(std::string address);
    // The document shown is none the bridge answers (the runtime's error page, an ended
    // process): every request is refused until the next commit.
    void end();

    // Answers one web message: its text and the address of the document that posted it, as the
    // web view recorded them. Messages that are not the bridge's are dropped. A reply that
    // comes after this bridge or its document is gone is dropped too.
    void take(std::string_view text, std::string_view sender);

private:
    struct State {
        page_bridge::CommittedDocument document;
        std::function<void(PageRequest, PageReply)> on_page_request;
        std::function<void(const std::string&)> post;
    };
    std::shared_ptr<State> m_state;
};

} // namespace shell::win32
