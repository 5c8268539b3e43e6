#include "shell/win32/web_view.h"

#include "lib/url/url.h"
#include "lib/win32/text.h"
#include "shell/core/origin.h"
#include "shell/core/page_bridge/script.h"

// windows.h (through web_view.h) first: the other Windows headers rely on what it defines.
// clang-format off
#include <shlwapi.h>
// clang-format on

#include <utility>

namespace shell::win32 {

namespace {

using win32_text::narrow;
using win32_text::widen;

// A response of the web view's own making, from bytes in memory; why not, when the system or
// the runtime cannot make it.
Result<ComRef<ICoreWebView2WebResourceResponse>>
make_response(ICoreWebView2Environment* environment, std::uint16_t status,
              const std::string& content_type, const std::vector<std::uint8_t>& body) {
    ComRef<IStream> stream(
        ::SHCreateMemStream(body.empty() ? nullptr : body.data(), static_cast<UINT>(body.size())));
    if (!stream) {
        return fail("the system has no memory for a response of " + std::to_string(body.size()) +
                    " bytes");
    }
    const std::wstring headers = L"Content-Type: " + widen(content_type);
    ComRef<ICoreWebView2WebResourceResponse> response;
    const HRESULT made = environment->CreateWebResourceResponse(
        stream.get(), status, status == 200 ? L"OK" : L"Not Found", headers.c_str(),
        response.put());
    if (FAILED(made) || !response) {
        return fail("the web view refused a response (HRESULT " + hresult_text(made) + ")");
    }
    return response;
}

// Runs the script in the top-level document only: the web view runs every script it is given in
// the frames of the page too.
std::string top_frame_only(const std::string& script) {
    return "if (window.top === window) {\n" + script + "\n}\n";
}

} // namespace

Result<WebViewPages> web_view_pages(const WindowDescription& description) {
    WebViewPages pages;
    pages.address = description.url;
    if (!description.page_bridge_global.empty()) {
        pages.scripts.push_back(top_frame_only(
            SHELL_TRY(page_bridge::web_message_page_script(description.page_bridge_global))));
    }
    for (const auto& script : description.initialization_scripts) {
        pages.scripts.push_back(script.frames == ScriptFrames::MainFrameOnly
                                    ? top_frame_only(script.source)
                                    : script.source);
    }
    pages.waiting_page = description.waiting_page;
    pages.unreachable_page = description.unreachable_page;
    return pages;
}

// The web view

struct WebView::State : std::enable_shared_from_this<WebView::State> {
    HWND window = nullptr;
    std::shared_ptr<WebViewEnvironment> environment;
    WebViewPages pages;
    WebViewFailures failures;

    ComRef<ICoreWebView2Environment> runtime;
    ComRef<ICoreWebView2Controller> controller;
    ComRef<ICoreWebView2> view;
    std::optional<RECT> bounds;
    bool closed = false;

    // Its replies go to whichever document is shown, as long as the web view lives.
    std::optional<PageBridge> bridge;
    // Showing the waiting page, whose end starts the address's own load.
    bool waiting = false;
    // The program's own page the next request for the address gets, in place of the network's
    // answer.
    std::optional<std::pair<std::string, std::string>> own_page;
    // The navigation under way is the one that shows the unreachable page: when it fails too,
    // nothing is tried again, so that a failure never turns into a loop of loads.
    bool showing_unreachable = false;

    // The page scripts the runtime has yet to confirm.
    std::size_t scripts_pending = 0;

    void created(ICoreWebView2Controller* made);
    void script_added(HRESULT result);
    void start_loading();
    void navigate(const std::string& address) const;
    void on_message(ICoreWebView2WebMessageReceivedEventArgs* args);
    void on_resource_request(ICoreWebView2WebResourceRequestedEventArgs* args);
    void on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
    void post(const std::string& json) const;
    void fail_with(const Error& error) const {
        if (failures.page_lost) {
            failures.page_lost(error);
        }
    }
    void report_failure(const Error& error) const {
        if (failures.request_failed) {
            failures.request_failed(error);
        }
    }
};

WebView::WebView(HWND window, std::shared_ptr<WebViewEnvironment> environment, WebViewPages pages,
                 std::function<void(PageRequest, PageReply)> on_page_request,
                 WebViewFailures failures)
    : m_state(std::make_shared<State>()) {
    m_state->window = window;
    m_state->environment = std::move(environment);
    m_state->pages = std::move(pages);
    const std::weak_ptr<State> weak_state = m_state;
    m_state->bridge.emplace(std::move(on_page_request), [weak_state](const std::string& json) {
        if (const auto state = weak_state.lock()) {
            state->post(json);
        }
    });
    m_state->failures = std::move(failures);
    const std::weak_ptr<State> weak = m_state;
    m_state->environment->when_ready([weak](Result<ICoreWebView2Environment*> runtime) {
        const auto state = weak.lock();
        if (!state || state->closed) {
            return;
        }
        if (!runtime) {
            state->fail_with(runtime.error());
            return;
        }
        state->runtime = ComRef<ICoreWebView2Environment>::retain(*runtime);
        auto completed =
            make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                          IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                [weak](HRESULT result, ICoreWebView2Controller* controller) {
                    const auto owner = weak.lock();
                    if (!owner || owner->closed) {
                        // The window went while the runtime was making its web view.
                        if (controller != nullptr) {
                            controller->Close();
                        }
                        return S_OK;
                    }
                    if (FAILED(result) || controller == nullptr) {
                        owner->fail_with(Error{"the web view could not be made (HRESULT " +
                                               hresult_text(result) + ")"});
                        return S_OK;
                    }
                    owner->created(controller);
                    return S_OK;
                });
        const HRESULT started =
            state->runtime->CreateCoreWebView2Controller(state->window, completed.get());
        if (FAILED(started)) {
            state->fail_with(
                Error{"the web view could not be made (HRESULT " + hresult_text(started) + ")"});
        }
    });
}

WebView::~WebView() {
    m_state->closed = true;
    if (m_state->controller) {
        m_state->controller->Close();
    }
    m_state->view.reset();
    m_state->controller.reset();
}

void WebView::focus() {
    if (m_state->controller) {
        m_state->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
}

void WebView::place(const RECT& bounds) {
    m_state->bounds = bounds;
    if (m_state->controller) {
        m_state->controller->put_Bounds(bounds);
    }
}

void WebView::State::created(ICoreWebView2Controller* made) {
    controller = ComRef<ICoreWebView2Controller>::retain(made);
    controller->get_CoreWebView2(view.put());
    if (!view) {
        fail_with(Error{"the web view has no browser"});
        return;
    }
    if (bounds) {
        controller->put_Bounds(*bounds);
    }
    const std::weak_ptr<State> weak = weak_from_this();
    EventRegistrationToken token{};

    // The scripts every top-level document runs at its start, the bridge's first. The runtime
    // adds them in the order given, and asynchronously: the first page loads once every one of
    // them is in place (start_loading), so that no document starts without them.
    scripts_pending = pages.scripts.size();
    for (const auto& script : pages.scripts) {
        const HRESULT added = view->AddScriptToExecuteOnDocumentCreated(
            widen(script).c_str(),
            make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                          IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                [weak](HRESULT result, LPCWSTR /*id*/) {
                    if (const auto state = weak.lock(); state && !state->closed) {
                        state->script_added(result);
                    }
                    return S_OK;
                })
                .get());
        if (FAILED(added)) {
            script_added(added);
        }
    }

    view->add_WebMessageReceived(
        make_callback<ICoreWebView2WebMessageReceivedEventHandler,
                      IID_ICoreWebView2WebMessageReceivedEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                if (const auto state = weak.lock(); state && !state->closed) {
                    state->on_message(args);
                }
                return S_OK;
            })
            .get(),
        &token);

    // A new document of the top frame starts: it is the only one whose requests are taken from
    // now on, judged by the address it starts at. The runtime's error page is a document of no
    // address that may use the bridge.
    view->add_ContentLoading(
        make_callback<ICoreWebView2ContentLoadingEventHandler,
                      IID_ICoreWebView2ContentLoadingEventHandler>(
            [weak](ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args) {
                const auto state = weak.lock();
                if (!state || state->closed) {
                    return S_OK;
                }
                BOOL error_page = FALSE;
                args->get_IsErrorPage(&error_page);
                CoTaskText source;
                sender->get_Source(source.put());
                const auto address = narrow(source.view());
                if (error_page != FALSE || !address) {
                    state->bridge->end();
                } else {
                    state->bridge->commit(*address);
                }
                return S_OK;
            })
            .get(),
        &token);

    view->add_ProcessFailed(make_callback<ICoreWebView2ProcessFailedEventHandler,
                                          IID_ICoreWebView2ProcessFailedEventHandler>(
                                [weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*) {
                                    if (const auto state = weak.lock()) {
                                        state->bridge->end();
                                    }
                                    return S_OK;
                                })
                                .get(),
                            &token);

    view->add_NavigationCompleted(
        make_callback<ICoreWebView2NavigationCompletedEventHandler,
                      IID_ICoreWebView2NavigationCompletedEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                if (const auto state = weak.lock(); state && !state->closed) {
                    state->on_navigation_completed(args);
                }
                return S_OK;
            })
            .get(),
        &token);

    // The shell's own origin, and the program's own pages in place of the address's.
    const auto& scheme = environment->options().asset_scheme;
    if (!scheme.empty()) {
        view->AddWebResourceRequestedFilter(widen(scheme + "://*").c_str(),
                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    }
    if (!pages.waiting_page.empty() || !pages.unreachable_page.empty()) {
        // Documents of the address's origin: the only ones the program's own pages stand in for.
        if (const auto address = url::parse(pages.address); address && address->host) {
            view->AddWebResourceRequestedFilter(widen(address->serialized_origin() + "/*").c_str(),
                                                COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
        }
    }
    view->add_WebResourceRequested(
        make_callback<ICoreWebView2WebResourceRequestedEventHandler,
                      IID_ICoreWebView2WebResourceRequestedEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                if (const auto state = weak.lock(); state && !state->closed) {
                    state->on_resource_request(args);
                }
                return S_OK;
            })
            .get(),
        &token);

    if (scripts_pending == 0) {
        start_loading();
    }
}

void WebView::State::script_added(HRESULT result) {
    if (scripts_pending == 0) {
        return;
    }
    if (FAILED(result)) {
        // A page without its scripts would have no title bar, and in a window without a native
        // frame no way to move or close it: nothing is loaded, and the window gets its frame.
        scripts_pending = 0;
        fail_with(
            Error{"the web view refused a page script (HRESULT " + hresult_text(result) + ")"});
        return;
    }
    if (--scripts_pending == 0) {
        start_loading();
    }
}

void WebView::State::start_loading() {
    if (!pages.waiting_page.empty()) {
        // The waiting page is the window's first page, committed at the address so that its
        // title bar works; the address's own load starts once it has been shown.
        waiting = true;
        own_page = std::pair{pages.address, pages.waiting_page};
    }
    navigate(pages.address);
}

void WebView::State::navigate(const std::string& address) const {
    view->Navigate(widen(address).c_str());
}

void WebView::State::post(const std::string& json) const {
    if (view && !closed) {
        view->PostWebMessageAsJson(widen(json).c_str());
    }
}

void WebView::State::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    // The web view's own record of the document that posted; nothing the message says.
    CoTaskText source;
    args->get_Source(source.put());
    CoTaskText text;
    if (FAILED(args->TryGetWebMessageAsString(text.put()))) {
        return; // not the bridge's: its messages are strings
    }
    const auto message_text = narrow(text.view());
    const auto sender = narrow(source.view());
    if (message_text && sender) {
        bridge->take(*message_text, *sender);
    }
}

void WebView::State::on_resource_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComRef<ICoreWebView2WebResourceRequest> request;
    args->get_Request(request.put());
    if (!request) {
        return;
    }
    CoTaskText uri;
    request->get_Uri(uri.put());
    const auto address = narrow(uri.view());
    if (!address) {
        return;
    }
    const auto& scheme = environment->options().asset_scheme;
    if (!scheme.empty() && address->starts_with(scheme + ":")) {
        const AssetResponse answer = environment->options().asset_handler
                                         ? environment->options().asset_handler(*address)
                                         : AssetResponse{404, "text/plain", {}};
        const auto response =
            make_response(runtime.get(), answer.status, answer.content_type, answer.body);
        if (!response) {
            // Without a response of its own the request would go to the network, where the
            // scheme means nothing.
            report_failure(Error{"cannot answer " + *address + ": " + response.error().message});
            return;
        }
        args->put_Response(response->get());
        return;
    }
    if (own_page && own_page->first == *address) {
        const std::string html = std::exchange(own_page, std::nullopt)->second;
        const auto response = make_response(runtime.get(), 200, "text/html; charset=utf-8",
                                            std::vector<std::uint8_t>(html.begin(), html.end()));
        if (!response) {
            // The address's own answer loads in its place, which may be the runtime's error
            // page, without the title bar: the window takes its frame back.
            fail_with(Error{"cannot show the program's own page at " + *address + ": " +
                            response.error().message});
            return;
        }
        args->put_Response(response->get());
    }
}

void WebView::State::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
    BOOL success = FALSE;
    args->get_IsSuccess(&success);
    if (waiting) {
        // The waiting page is shown, and stays until the address's page commits.
        waiting = false;
        navigate(pages.address);
        return;
    }
    if (std::exchange(showing_unreachable, false) || success != FALSE ||
        pages.unreachable_page.empty()) {
        return;
    }
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    args->get_WebErrorStatus(&status);
    // A navigation that was stopped or replaced did not fail.
    if (status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) {
        return;
    }
    CoTaskText source;
    view->get_Source(source.put());
    const auto failed = narrow(source.view());
    if (!failed || !shell::same_origin(*failed, pages.address)) {
        return;
    }
    // The runtime's error page is no document of the address's origin, and in a window without
    // a native frame the user could neither move nor close it: the program's own page is shown
    // at the address that failed, so that its title bar works; reloading it loads the address.
    own_page = std::pair{*failed, pages.unreachable_page};
    showing_unreachable = true;
    navigate(*failed);
}

} // namespace shell::win32
