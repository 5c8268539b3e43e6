#include "shell/win32/web_view.h"

#include "lib/url/url.h"
#include "lib/win32/text.h"
#include "shell/core/asset_origin.h"
#include "shell/core/origin.h"
#include "shell/core/page_bridge/script.h"

// windows.h (through web_view.h) first: the other Windows headers rely on what it defines.
// clang-format off
#include <shlwapi.h>
// clang-format on

#include <deque>
#include <utility>

namespace shell::win32 {

namespace {

using win32_text::narrow;
using win32_text::widen;

const wchar_t* reason_phrase(std::uint16_t status) {
    switch (status) {
    case 200:
        return L"OK";
    case 403:
        return L"Forbidden";
    case 404:
        return L"Not Found";
    default:
        return L"";
    }
}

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
        stream.get(), status, reason_phrase(status), headers.c_str(), response.put());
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

// Work for the message loop, run once the handler that posts it has returned: the runtime's
// objects must not be torn down inside one of their own event handlers, and a page command may
// close the window. A message-only window of the thread takes the work in the order posted.
constexpr UINT run_posted_work = WM_APP + 1;

std::deque<std::function<void()>>& posted_work() {
    static std::deque<std::function<void()>> work;
    return work;
}

LRESULT CALLBACK posted_work_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == run_posted_work && !posted_work().empty()) {
        auto work = std::move(posted_work().front());
        posted_work().pop_front();
        work();
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

void post_to_loop(std::function<void()> work) {
    static const HWND queue = [] {
        WNDCLASSEXW registration{};
        registration.cbSize = sizeof registration;
        registration.lpfnWndProc = &posted_work_procedure;
        registration.hInstance = ::GetModuleHandleW(nullptr);
        registration.lpszClassName = L"TarnwickWebViewPostedWork";
        ::RegisterClassExW(&registration);
        return ::CreateWindowExW(0, registration.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                 nullptr, registration.hInstance, nullptr);
    }();
    posted_work().push_back(std::move(work));
    if (queue == nullptr || ::PostMessageW(queue, run_posted_work, 0, 0) == FALSE) {
        // Without a queue the work runs now rather than never.
        auto now = std::move(posted_work().back());
        posted_work().pop_back();
        now();
    }
}

// Whether a failed navigation means that nothing answered at the address: the not-answering page
// stands in only for that. An HTTP error is an answer, a download ends its navigation with
// CONNECTION_ABORTED, and a stopped or replaced one with OPERATION_CANCELED.
bool nothing_answered(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
        return true;
    default:
        return false;
    }
}

// The window's own menu (move, size, minimise, maximise, close) at the top-left corner of its
// client area, as Alt+Space opens it in a window with a caption: with the keyboard focus in the
// web view the key never reaches the window. The chosen command goes to the window as the
// system's menu sends it.
void open_window_menu(HWND window) {
    const HMENU menu = ::GetSystemMenu(window, FALSE);
    if (menu == nullptr) {
        return;
    }
    const bool maximized = ::IsZoomed(window) != FALSE;
    const bool minimized = ::IsIconic(window) != FALSE;
    const auto enable = [menu](UINT command, bool enabled) {
        const UINT state = enabled ? MF_ENABLED : MF_GRAYED;
        ::EnableMenuItem(menu, command, MF_BYCOMMAND | state);
    };
    enable(SC_RESTORE, maximized || minimized);
    enable(SC_MOVE, !maximized && !minimized);
    enable(SC_SIZE, !maximized && !minimized);
    enable(SC_MINIMIZE, !minimized);
    enable(SC_MAXIMIZE, !maximized);
    POINT corner{0, 0};
    ::ClientToScreen(window, &corner);
    const UINT flags = TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN |
                       (::GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : 0U);
    const BOOL command = ::TrackPopupMenu(menu, flags, corner.x, corner.y, 0, window, nullptr);
    if (command != 0) {
        ::PostMessageW(window, WM_SYSCOMMAND, static_cast<WPARAM>(command), 0);
    }
}

// How long the window waits for the runtime to make its web view before it gives up.
constexpr UINT web_view_setup_limit_ms = 60000;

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
    // What removes each event handler the web view was given, run before it is closed.
    std::vector<std::function<void()>> removals;
    std::optional<RECT> bounds;
    bool visible = true;
    bool closed = false;

    // The web view is made and its first page is loading. Until then a failure is the window's
    // own (WebView::wait_until_ready), afterwards the page's.
    bool ready = false;
    std::optional<Error> setup_failure;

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
    // The address the program itself navigated to last.
    std::string navigating;

    // The page scripts the runtime has yet to confirm, and whether it refused one.
    std::size_t scripts_pending = 0;
    bool script_refused = false;

    void start();
    void created(ICoreWebView2Controller* made);
    void script_added(HRESULT result);
    void start_loading();
    void navigate(const std::string& address);
    void on_message(ICoreWebView2WebMessageReceivedEventArgs* args);
    void on_resource_request(ICoreWebView2WebResourceRequestedEventArgs* args);
    void on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
    void on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    void recreate();
    void close_controller();
    void post(const std::string& json) const;
    void fail_with(const Error& error) {
        if (!ready) {
            if (!setup_failure) {
                setup_failure = error;
            }
            return;
        }
        if (failures.page_lost) {
            failures.page_lost(error);
        }
    }
    void report_failure(const Error& error) const {
        if (failures.request_failed) {
            failures.request_failed(error);
        }
    }
    // Gives the handler to the web view's add_<event> method and keeps what removes it.
    template <typename Handler, const IID& iid, typename Function>
    void listen(HRESULT (STDMETHODCALLTYPE ICoreWebView2::*add)(Handler*, EventRegistrationToken*),
                HRESULT (STDMETHODCALLTYPE ICoreWebView2::*remove)(EventRegistrationToken),
                Function function) {
        EventRegistrationToken token{};
        if (SUCCEEDED((view.get()->*add)(make_callback<Handler, iid>(std::move(function)).get(),
                                         &token))) {
            removals.push_back([target = view, remove, token] { (target.get()->*remove)(token); });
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
    // A command runs from the message loop, once the message's handler has returned: it may
    // close the window, and with it the web view that is delivering the message.
    auto deferred = [handler = std::move(on_page_request)](PageRequest request, PageReply reply) {
        if (!handler) {
            return;
        }
        post_to_loop([handler, request = std::move(request), reply = std::move(reply)]() mutable {
            handler(std::move(request), std::move(reply));
        });
    };
    m_state->bridge.emplace(std::move(deferred), [weak_state](const std::string& json) {
        if (const auto state = weak_state.lock()) {
            state->post(json);
        }
    });
    m_state->failures = std::move(failures);
    m_state->start();
}

void WebView::State::start() {
    const std::weak_ptr<State> weak = weak_from_this();
    environment->when_ready([weak](Result<ICoreWebView2Environment*> made) {
        const auto state = weak.lock();
        if (!state || state->closed) {
            return;
        }
        if (!made) {
            state->fail_with(made.error());
            return;
        }
        state->runtime = ComRef<ICoreWebView2Environment>::retain(*made);
        auto completed =
            make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                          IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                [weak](HRESULT result, ICoreWebView2Controller* made_controller) {
                    const auto owner = weak.lock();
                    if (!owner || owner->closed) {
                        // The window went while the runtime was making its web view.
                        if (made_controller != nullptr) {
                            made_controller->Close();
                        }
                        return S_OK;
                    }
                    if (FAILED(result) || made_controller == nullptr) {
                        owner->fail_with(Error{"the web view could not be made (HRESULT " +
                                               hresult_text(result) + ")"});
                        return S_OK;
                    }
                    owner->created(made_controller);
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
    m_state->close_controller();
}

void WebView::State::close_controller() {
    // The handlers go first, so that nothing of the closing web view reaches this object.
    for (const auto& remove : std::exchange(removals, {})) {
        remove();
    }
    if (controller) {
        controller->Close();
    }
    view.reset();
    controller.reset();
}

Result<void> WebView::wait_until_ready() {
    const UINT_PTR limit = ::SetTimer(nullptr, 0, web_view_setup_limit_ms, nullptr);
    MSG message{};
    while (!m_state->ready && !m_state->setup_failure) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // The quit message belongs to the loop that runs after this one.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            m_state->fail_with(Error{"the program ended while its web view was being made"});
            break;
        }
        if (got < 0) {
            m_state->fail_with(Error{"the message loop failed while the web view was being made"});
            break;
        }
        if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == limit) {
            m_state->fail_with(Error{"the web view runtime did not make the web view within " +
                                     std::to_string(web_view_setup_limit_ms / 1000) + " seconds"});
            break;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ::KillTimer(nullptr, limit);
    if (m_state->setup_failure) {
        return std::unexpected(*m_state->setup_failure);
    }
    return {};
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

void WebView::moved() {
    // The runtime's pop-ups (a select element's list, the find bar) open where it thinks the
    // window is.
    if (m_state->controller) {
        m_state->controller->NotifyParentWindowPositionChanged();
    }
}

void WebView::set_visible(bool visible) {
    // A minimised window's web view is hidden, so that the runtime stops drawing it.
    if (visible == m_state->visible) {
        return;
    }
    m_state->visible = visible;
    if (m_state->controller) {
        m_state->controller->put_IsVisible(visible ? TRUE : FALSE);
    }
}

void WebView::State::created(ICoreWebView2Controller* made) {
    controller = ComRef<ICoreWebView2Controller>::retain(made);
    const HRESULT got = controller->get_CoreWebView2(view.put());
    if (FAILED(got) || !view) {
        // A controller without its web view is of no use: it goes, and with it its process.
        close_controller();
        fail_with(Error{"the web view has no browser"});
        return;
    }
    if (bounds) {
        controller->put_Bounds(*bounds);
    }
    if (!visible) {
        controller->put_IsVisible(FALSE);
    }
    // The window may have the keyboard focus already: the page gets it.
    if (::GetFocus() == window) {
        controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
    const std::weak_ptr<State> weak = weak_from_this();

    // Alt+Space opens the window's menu: the keyboard always has a way to move, size and close
    // the window, whose caption is the page's. The menu's own loop runs from the message loop,
    // not inside the runtime's handler.
    EventRegistrationToken key_token{};
    const HRESULT listened = controller->add_AcceleratorKeyPressed(
        make_callback<ICoreWebView2AcceleratorKeyPressedEventHandler,
                      IID_ICoreWebView2AcceleratorKeyPressedEventHandler>(
            [weak](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
                const auto state = weak.lock();
                if (!state || state->closed) {
                    return S_OK;
                }
                COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
                UINT key = 0;
                args->get_KeyEventKind(&kind);
                args->get_VirtualKey(&key);
                if (kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN && key == VK_SPACE) {
                    args->put_Handled(TRUE);
                    post_to_loop([window = state->window] {
                        if (::IsWindow(window) != FALSE) {
                            open_window_menu(window);
                        }
                    });
                }
                return S_OK;
            })
            .get(),
        &key_token);
    if (SUCCEEDED(listened)) {
        removals.push_back(
            [target = controller, key_token] { target->remove_AcceleratorKeyPressed(key_token); });
    }

    // The scripts every top-level document runs at its start, the bridge's first. The runtime
    // adds them in the order given, and asynchronously: the first page loads once every one of
    // them is in place (start_loading), so that no document starts without them.
    scripts_pending = pages.scripts.size();
    script_refused = false;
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

    listen<ICoreWebView2WebMessageReceivedEventHandler,
           IID_ICoreWebView2WebMessageReceivedEventHandler>(
        &ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
        [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            if (const auto state = weak.lock(); state && !state->closed) {
                state->on_message(args);
            }
            return S_OK;
        });

    // A new document of the top frame starts: it is the only one whose requests are taken from
    // now on, judged by the address it starts at. The runtime's error page is a document of no
    // address that may use the bridge.
    listen<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler>(
        &ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading,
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
        });

    listen<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler>(
        &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
        [weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            const auto state = weak.lock();
            if (!state || state->closed) {
                return S_OK;
            }
            COREWEBVIEW2_PROCESS_FAILED_KIND kind =
                COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
            args->get_ProcessFailedKind(&kind);
            state->on_process_failed(kind);
            return S_OK;
        });

    listen<ICoreWebView2NavigationCompletedEventHandler,
           IID_ICoreWebView2NavigationCompletedEventHandler>(
        &ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted,
        [weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
            if (const auto state = weak.lock(); state && !state->closed) {
                state->on_navigation_completed(args);
            }
            return S_OK;
        });

    // The shell's own origin, and the program's own pages in place of the address's.
    const auto& scheme = environment->options().asset_scheme;
    if (!scheme.empty()) {
        // Every request of the scheme, from documents, frames and workers alike; a runtime older
        // than the filter with request-source kinds sees those of documents only.
        const std::wstring pattern = widen(scheme + "://*");
        const auto filters =
            ComRef<ICoreWebView2>::retain(view.get()).query<ICoreWebView2_22>(IID_ICoreWebView2_22);
        if (!filters || FAILED(filters->AddWebResourceRequestedFilterWithRequestSourceKinds(
                            pattern.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                            COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL))) {
            view->AddWebResourceRequestedFilter(pattern.c_str(),
                                                COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        }
    }
    if (!pages.waiting_page.empty() || !pages.unreachable_page.empty()) {
        // Documents of the address's origin: the only ones the program's own pages stand in for.
        if (const auto address = url::parse(pages.address); address && address->host) {
            view->AddWebResourceRequestedFilter(widen(address->serialized_origin() + "/*").c_str(),
                                                COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
        }
    }
    listen<ICoreWebView2WebResourceRequestedEventHandler,
           IID_ICoreWebView2WebResourceRequestedEventHandler>(
        &ICoreWebView2::add_WebResourceRequested, &ICoreWebView2::remove_WebResourceRequested,
        [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            if (const auto state = weak.lock(); state && !state->closed) {
                state->on_resource_request(args);
            }
            return S_OK;
        });

    if (scripts_pending == 0 && !script_refused) {
        start_loading();
    }
}

void WebView::State::on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        // The document went with its process; a reload commits a new one.
        bridge->end();
        if (view) {
            view->Reload();
        }
        return;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        // The web view is closed with the browser, and the environment went with it: both are
        // made again, from the message loop, since the web view is delivering this event.
        bridge->end();
        post_to_loop([weak = weak_from_this()] {
            if (const auto state = weak.lock(); state && !state->closed) {
                state->recreate();
            }
        });
        return;
    default:
        // An unresponsive renderer is reported every few seconds until it answers again, and the
        // runtime restarts its GPU, utility and helper processes itself, as a frame's renderer
        // takes only its frame: the document stays.
        return;
    }
}

void WebView::State::recreate() {
    close_controller();
    environment->restart(runtime.get());
    runtime.reset();
    own_page.reset();
    waiting = false;
    showing_unreachable = false;
    start();
}

void WebView::State::script_added(HRESULT result) {
    if (scripts_pending == 0) {
        return;
    }
    if (FAILED(result)) {
        // A page without its scripts would have no title bar, and in a window without a native
        // frame no way to move or close it: nothing is loaded.
        scripts_pending = 0;
        script_refused = true;
        fail_with(
            Error{"the web view refused a page script (HRESULT " + hresult_text(result) + ")"});
        return;
    }
    if (--scripts_pending == 0) {
        start_loading();
    }
}

void WebView::State::start_loading() {
    ready = true;
    if (!pages.waiting_page.empty()) {
        // The waiting page is the window's first page, committed at the address so that its
        // title bar works; the address's own load starts once it has been shown.
        waiting = true;
        own_page = std::pair{pages.address, pages.waiting_page};
    }
    navigate(pages.address);
}

void WebView::State::navigate(const std::string& address) {
    navigating = address;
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
        // The own origin's addresses are for its own pages, and for the navigations the program
        // starts itself: a page of any other origin can neither load, frame nor fetch them.
        CoTaskText top;
        view->get_Source(top.put());
        const auto shown = narrow(top.view());
        const bool own_page_asks = shown && is_asset_origin_url(*shown, scheme);
        const bool program_navigates = navigating == *address;
        const AssetResponse answer =
            !own_page_asks && !program_navigates   ? AssetResponse{403, "text/plain", {}}
            : environment->options().asset_handler ? environment->options().asset_handler(*address)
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
    bridge->tell_generation();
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
    if (!nothing_answered(status)) {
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
