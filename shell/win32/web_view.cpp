#include "shell/win32/web_view.h"

#include "lib/url/url.h"
#include "lib/win32/text.h"
#include "shell/core/asset_origin.h"
#include "shell/core/content_security.h"
#include "shell/core/overloaded.h"
#include "shell/core/page_bridge/script.h"
#include "shell/win32/hung_page_dialog.h"
#include "shell/win32/page_events.h"

// windows.h (through web_view.h) first: the other Windows headers rely on what it defines.
// clang-format off
#include <bcrypt.h>
#include <shellapi.h>
#include <shlwapi.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwchar>
#include <deque>
#include <map>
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

// The answers that settle an event of the runtime's, which that event's handler applies.
bool is_decision(const PageAction& action) {
    return std::holds_alternative<page_action::Allow>(action) ||
           std::holds_alternative<page_action::Cancel>(action);
}

template <typename Action>
bool has(const PageActions& actions) {
    return std::ranges::any_of(
        actions, [](const PageAction& action) { return std::holds_alternative<Action>(action); });
}

// The modifier keys held as the key was pressed, as the thread's keyboard state has them.
KeyModifiers held_modifiers() {
    KeyModifiers held;
    held.control = ::GetKeyState(VK_CONTROL) < 0;
    held.alt = ::GetKeyState(VK_MENU) < 0;
    held.shift = ::GetKeyState(VK_SHIFT) < 0;
    return held;
}

// Hands the address to the program the system has for its scheme (the user's browser, mail
// program). Why not, when the system cannot.
Result<void> open_with_system_handler(HWND window, const std::string& address) {
    const auto parsed = url::parse(address);
    // The system takes a scheme of one letter for a drive, and the address for a program to run.
    if (!parsed || parsed->scheme.size() < 2) {
        return fail("cannot open " + address + " with the system's handler: not an address");
    }
    const std::wstring target = widen(parsed->serialize());
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    execute.hwnd = window;
    execute.lpVerb = L"open";
    execute.lpFile = target.c_str();
    execute.nShow = SW_SHOWNORMAL;
    if (::ShellExecuteExW(&execute) == FALSE) {
        return fail("cannot open " + address + " with the system's handler: " +
                    win32_text::system_error_text(::GetLastError()));
    }
    return {};
}

// What each of the web views' timers runs when it is due, once, by the system's timer id.
std::map<UINT_PTR, std::function<void()>>& timers() {
    static std::map<UINT_PTR, std::function<void()>> due;
    return due;
}

void CALLBACK on_timer(HWND /*window*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
    ::KillTimer(nullptr, id);
    const auto found = timers().find(id);
    if (found == timers().end()) {
        return;
    }
    const auto run = std::move(found->second);
    timers().erase(found);
    run();
}

void stop_timer(UINT_PTR& timer) {
    if (timer != 0) {
        ::KillTimer(nullptr, timer);
        timers().erase(timer);
        timer = 0;
    }
}

// Runs the work once after the delay, from the message loop, in place of what the timer was to
// run before; the timer is 0 again when the work runs.
template <typename Owner>
void run_after(const std::shared_ptr<Owner>& owner, UINT_PTR Owner::*timer,
               std::chrono::milliseconds delay, void (Owner::*work)()) {
    UINT_PTR& id = (*owner).*timer;
    stop_timer(id);
    id = ::SetTimer(nullptr, 0, static_cast<UINT>(delay.count()), &on_timer);
    if (id != 0) {
        timers()[id] = [weak = std::weak_ptr<Owner>(owner), timer, work] {
            if (const auto state = weak.lock(); state && !state->closed) {
                (*state).*timer = 0;
                ((*state).*work)();
            }
        };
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

// The address of a navigation that asks the page whether the window may close: a blank page,
// with a query no page can guess, made anew for each time it asks.
std::wstring new_close_probe() {
    std::array<std::uint32_t, 4> nonce{};
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(nonce.data()),
                                          static_cast<ULONG>(sizeof nonce),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        // The system's generator does not fail in practice; the clock is the next best.
        LARGE_INTEGER now{};
        ::QueryPerformanceCounter(&now);
        nonce = {static_cast<std::uint32_t>(now.QuadPart), ::GetCurrentProcessId(),
                 static_cast<std::uint32_t>(::GetTickCount64()),
                 static_cast<std::uint32_t>(now.QuadPart >> 32)};
    }
    std::wstring address = L"about:blank?close=";
    for (const std::uint32_t part : nonce) {
        wchar_t hex[9] = {};
        std::swprintf(hex, 9, L"%08x", static_cast<unsigned>(part));
        address += hex;
    }
    return address;
}

// The script that asks a page that stopped answering whether it answers again: any document
// runs it at once, and only its end is awaited.
constexpr const wchar_t* answer_probe = L"0";
// How long after a probe that failed the next one is sent.
constexpr std::chrono::milliseconds answer_probe_retry{1000};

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
    pages.stopped_page = description.stopped_page;
    return pages;
}

// The web view

struct WebView::State : std::enable_shared_from_this<WebView::State> {
    HWND window = nullptr;
    std::shared_ptr<WebViewEnvironment> environment;
    WebViewPages pages;
    WebViewHost host;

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
    // What the web view does with its pages; made again with each new web view.
    std::optional<PagePolicy> policy;
    UINT_PTR wake_timer = 0;
    // The program's own page the next request for the address gets, in place of the network's
    // answer.
    std::optional<std::pair<std::string, std::string>> own_page;
    // The address the program itself navigated to last.
    std::string navigating;
    // The top-level navigation under way: its id and address (the runtime's NavigationCompleted
    // names neither), and what it committed so far.
    enum class Committed { Nothing, Document, ErrorPage };
    UINT64 navigation_id = 0;
    std::string navigation_address;
    Committed navigation_committed = Committed::Nothing;

    // The runtime reports a response after its document may have started (it promises no order
    // between the two): the messages of a document that committed before its main response was
    // seen wait here, with their senders, until the response says whether the document has an
    // origin at all, or the navigation completes without one.
    bool awaiting_response = false;
    std::vector<std::pair<std::string, std::string>> held_messages;
    // The address of the top-level document that committed last, for a response that comes
    // after its navigation completed.
    std::string committed_address;

    // The navigation by which the window asks the page whether it may close
    // (WebView::ask_to_close); empty when it does not ask.
    std::wstring close_probe;

    // The page's renderer stopped answering: the runtime reports it every few seconds until it
    // answers again, but never says that it does. While it does not answer, one script at a
    // time is sent to the page, and the end of one sent in this spell shows that it answers
    // (as any message of the page does).
    bool unresponsive = false;
    unsigned unresponsive_spell = 0;
    bool answer_probe_pending = false;
    UINT_PTR answer_probe_timer = 0;
    std::unique_ptr<HungPageDialog> hung_page_dialog;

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
    void on_response(ICoreWebView2WebResourceResponseReceivedEventArgs* args);
    void release_messages();
    void on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args, Frame frame);
    void on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
    void on_content_loading(ICoreWebView2ContentLoadingEventArgs* args);
    void on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
    void on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
    void on_permission(ICoreWebView2PermissionRequestedEventArgs* args);
    void on_full_screen_element(IUnknown* args);
    void set_page_fullscreen(bool fullscreen);
    void page_stopped_answering();
    void probe_answer();
    void page_answers_again();
    void forget_unresponsiveness();
    void offer_hung_page_dialog();
    void end_hung_page();
    void on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args);
    bool on_key(UINT virtual_key);
    void apply_settings();
    PagePolicySettings policy_settings() const;
    // Reports the event to the policy and carries out its answer, but for the decisions, which
    // are the caller's to apply to the event's arguments.
    PageActions handle(const PageEvent& event);
    void carry_out(const PageAction& action);
    void wake();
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
        if (host.page_lost) {
            host.page_lost(error);
        }
    }
    void report_failure(const Error& error) const {
        if (host.request_failed) {
            host.request_failed(error);
        }
    }
    // Gives the handler to the target's add_<event> method (the web view's, the controller's)
    // and keeps what removes it.
    template <typename Handler, const IID& iid, typename Target, typename Function>
    void listen(const ComRef<Target>& target,
                HRESULT (STDMETHODCALLTYPE Target::*add)(Handler*, EventRegistrationToken*),
                HRESULT (STDMETHODCALLTYPE Target::*remove)(EventRegistrationToken),
                Function function) {
        EventRegistrationToken token{};
        if (SUCCEEDED((target.get()->*add)(make_callback<Handler, iid>(std::move(function)).get(),
                                           &token))) {
            removals.push_back([target, remove, token] { (target.get()->*remove)(token); });
        }
    }
    // A handler of one of the runtime's events that gives its arguments, and the values given
    // here, to the member function, as long as this object lives and is open.
    template <typename Arguments, typename... Values>
    auto forward(void (State::*member)(Arguments*, Values...), Values... values) {
        return [weak = weak_from_this(), member, values...](auto* /*sender*/, Arguments* args) {
            if (const auto state = weak.lock(); state && !state->closed) {
                ((*state).*member)(args, values...);
            }
            return S_OK;
        };
    }
};

WebView::WebView(HWND window, std::shared_ptr<WebViewEnvironment> environment, WebViewPages pages,
                 std::function<void(PageRequest, PageReply)> on_page_request, WebViewHost host)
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
    m_state->host = std::move(host);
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
    m_state->hung_page_dialog.reset();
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
    apply_settings();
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
    // not inside the runtime's handler. The page policy's keys (reload, zoom, the history) are
    // the policy's to carry out: the runtime raises this event before the page sees the key, so
    // a page's own handler of them does not keep them, as it does on Linux.
    listen<ICoreWebView2AcceleratorKeyPressedEventHandler,
           IID_ICoreWebView2AcceleratorKeyPressedEventHandler>(
        controller, &ICoreWebView2Controller::add_AcceleratorKeyPressed,
        &ICoreWebView2Controller::remove_AcceleratorKeyPressed,
        forward(&State::on_accelerator_key));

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
        view, &ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
        forward(&State::on_message));

    // The top-level document's navigations, and those of the frames inside it.
    listen<ICoreWebView2NavigationStartingEventHandler,
           IID_ICoreWebView2NavigationStartingEventHandler>(
        view, &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
        forward(&State::on_navigation_starting, Frame::Main));
    listen<ICoreWebView2NavigationStartingEventHandler,
           IID_ICoreWebView2NavigationStartingEventHandler>(
        view, &ICoreWebView2::add_FrameNavigationStarting,
        &ICoreWebView2::remove_FrameNavigationStarting,
        forward(&State::on_navigation_starting, Frame::Sub));
    listen<ICoreWebView2NewWindowRequestedEventHandler,
           IID_ICoreWebView2NewWindowRequestedEventHandler>(
        view, &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
        forward(&State::on_new_window));
    listen<ICoreWebView2PermissionRequestedEventHandler,
           IID_ICoreWebView2PermissionRequestedEventHandler>(
        view, &ICoreWebView2::add_PermissionRequested, &ICoreWebView2::remove_PermissionRequested,
        forward(&State::on_permission));
    // The runtime fills only the web view with an element that enters full screen: the window
    // follows it for the pages the policy lets have full screen.
    listen<ICoreWebView2ContainsFullScreenElementChangedEventHandler,
           IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
        view, &ICoreWebView2::add_ContainsFullScreenElementChanged,
        &ICoreWebView2::remove_ContainsFullScreenElementChanged,
        forward(&State::on_full_screen_element));
    listen<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler>(
        view, &ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading,
        forward(&State::on_content_loading));
    listen<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler>(
        view, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
        forward(&State::on_process_failed));

    listen<ICoreWebView2NavigationCompletedEventHandler,
           IID_ICoreWebView2NavigationCompletedEventHandler>(
        view, &ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted,
        forward(&State::on_navigation_completed));

    // The top-level document's response headers: a sandbox in its content security policy
    // leaves it without an origin, and without page commands.
    if (const auto responses =
            ComRef<ICoreWebView2>::retain(view.get()).query<ICoreWebView2_2>(IID_ICoreWebView2_2)) {
        listen<ICoreWebView2WebResourceResponseReceivedEventHandler,
               IID_ICoreWebView2WebResourceResponseReceivedEventHandler>(
            responses, &ICoreWebView2_2::add_WebResourceResponseReceived,
            &ICoreWebView2_2::remove_WebResourceResponseReceived, forward(&State::on_response));
    }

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
    if (!pages.waiting_page.empty() || !pages.unreachable_page.empty() ||
        !pages.stopped_page.empty()) {
        // Documents of the address's origin: the only ones the program's own pages stand in for.
        if (const auto address = url::parse(pages.address); address && address->host) {
            view->AddWebResourceRequestedFilter(widen(address->serialized_origin() + "/*").c_str(),
                                                COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
        }
    }
    listen<ICoreWebView2WebResourceRequestedEventHandler,
           IID_ICoreWebView2WebResourceRequestedEventHandler>(
        view, &ICoreWebView2::add_WebResourceRequested, &ICoreWebView2::remove_WebResourceRequested,
        forward(&State::on_resource_request));

    if (scripts_pending == 0 && !script_refused) {
        start_loading();
    }
}

void WebView::State::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
    args->get_ProcessFailedKind(&kind);
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
        // The web view is closed with the browser, and the environment went with it: both are
        // made again, from the message loop, since the web view is delivering this event.
        bridge->end();
        post_to_loop([weak = weak_from_this()] {
            if (const auto state = weak.lock(); state && !state->closed) {
                state->recreate();
            }
        });
        return;
    }
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
        page_stopped_answering();
        return;
    }
    // The runtime restarts its GPU, utility and helper processes itself, as a frame's renderer
    // takes only its frame: of the other kinds, only the end of the page's own renderer takes
    // the document.
    const auto end = process_end(args);
    if (!end) {
        return;
    }
    bridge->end();
    forget_unresponsiveness();
    // The document whose element was full screen went with its process.
    set_page_fullscreen(false);
    (void)handle(page_event::ProcessGone{*end});
}

void WebView::State::page_stopped_answering() {
    if (!unresponsive) {
        unresponsive = true;
        ++unresponsive_spell;
        answer_probe_pending = false;
    }
    // Reported again while it does not answer: the policy counts from the first report.
    (void)handle(page_event::Responsiveness{false});
    probe_answer();
}

void WebView::State::probe_answer() {
    if (!unresponsive || answer_probe_pending || closed || !view) {
        return;
    }
    const unsigned spell = unresponsive_spell;
    const HRESULT sent = view->ExecuteScript(
        answer_probe,
        make_callback<ICoreWebView2ExecuteScriptCompletedHandler,
                      IID_ICoreWebView2ExecuteScriptCompletedHandler>([weak = weak_from_this(),
                                                                       spell](HRESULT result,
                                                                              LPCWSTR /*value*/) {
            const auto state = weak.lock();
            // A probe of an earlier spell proves nothing of this one.
            if (!state || state->closed || spell != state->unresponsive_spell) {
                return S_OK;
            }
            state->answer_probe_pending = false;
            if (SUCCEEDED(result)) {
                state->page_answers_again();
            } else if (state->unresponsive) {
                // The document the probe was for went, or the runtime refused to run it.
                run_after(state, &State::answer_probe_timer, answer_probe_retry,
                          &State::probe_answer);
            }
            return S_OK;
        }).get());
    if (SUCCEEDED(sent)) {
        answer_probe_pending = true;
    } else {
        run_after(shared_from_this(), &State::answer_probe_timer, answer_probe_retry,
                  &State::probe_answer);
    }
}

void WebView::State::page_answers_again() {
    if (!std::exchange(unresponsive, false)) {
        return;
    }
    stop_timer(answer_probe_timer);
    (void)handle(page_event::Responsiveness{true});
}

void WebView::State::forget_unresponsiveness() {
    // The page's process went, or the page is loaded anew: what is still under way for the
    // spell is of no use any more.
    unresponsive = false;
    ++unresponsive_spell;
    answer_probe_pending = false;
    stop_timer(answer_probe_timer);
}

void WebView::State::offer_hung_page_dialog() {
    // The answer is the policy's, from the message loop: the dialog has gone by then, and the
    // page may have answered meanwhile.
    hung_page_dialog =
        std::make_unique<HungPageDialog>(window, [weak = weak_from_this()](HungPageChoice choice) {
            post_to_loop([weak, choice] {
                if (const auto state = weak.lock(); state && !state->closed) {
                    state->hung_page_dialog.reset();
                    (void)state->handle(page_event::HungPageAnswered{choice});
                }
            });
        });
}

void WebView::State::end_hung_page() {
    // A hung renderer may never take a reload: its page's unload handlers would have to run
    // first. The runtime names no renderer of a web view through the interface every runtime
    // has, but its browser process, which takes its renderers with it when it ends; the runtime
    // then reports the browser's end, and the web view is made again and loads the page anew
    // (recreate), as after a crash of the browser.
    forget_unresponsiveness();
    UINT32 browser = 0;
    if (SUCCEEDED(view->get_BrowserProcessId(&browser)) && browser != 0) {
        if (const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, browser);
            process != nullptr) {
            const BOOL ended = ::TerminateProcess(process, 1);
            ::CloseHandle(process);
            if (ended != FALSE) {
                return;
            }
        }
    }
    // Without the browser's process to end, a reload is all there is to try.
    view->Reload();
}

void WebView::State::recreate() {
    set_page_fullscreen(false);
    close_controller();
    environment->restart(runtime.get());
    runtime.reset();
    own_page.reset();
    stop_timer(wake_timer);
    forget_unresponsiveness();
    hung_page_dialog.reset();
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

PagePolicySettings WebView::State::policy_settings() const {
    PagePolicySettings settings;
    settings.address = pages.address;
    settings.asset_scheme = environment->options().asset_scheme;
    settings.waiting_page = pages.waiting_page;
    settings.unreachable_page = pages.unreachable_page;
    settings.stopped_page = pages.stopped_page;
    // No download folder: the runtime saves downloads itself, under names no file has, and the
    // navigation that became one leaves the window on its page (load_failure).
    return settings;
}

void WebView::State::apply_settings() {
    ComRef<ICoreWebView2Settings> settings;
    if (SUCCEEDED(view->get_Settings(settings.put())) && settings) {
        settings->put_AreDevToolsEnabled(FALSE);
        // Zoom is the policy's keys', in the policy's steps.
        settings->put_IsZoomControlEnabled(FALSE);
        // Find, reload, history, the developer tools and the like: the runtime's own keys for
        // them are off; the policy's keys are taken before them (on_key).
        if (const auto keys = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) {
            keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
        }
    }
    // A file dropped onto the window would be opened in it (the policy refuses the user's files),
    // and with this off the runtime takes no drop from outside at all. It has no setting that
    // keeps drops for the page's own drop zones: they get no files from outside either.
    if (const auto drops = ComRef<ICoreWebView2Controller>::retain(controller.get())
                               .query<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4)) {
        drops->put_AllowExternalDrop(FALSE);
    }
}

void WebView::State::start_loading() {
    ready = true;
    policy.emplace(policy_settings());
    for (const auto& action : policy->start()) {
        carry_out(action);
    }
}

PageActions WebView::State::handle(const PageEvent& event) {
    if (!policy) {
        return {};
    }
    auto actions = policy->handle(event);
    for (const auto& action : actions) {
        if (closed || !view) {
            break;
        }
        if (!is_decision(action)) {
            carry_out(action);
        }
    }
    return actions;
}

void WebView::State::carry_out(const PageAction& action) {
    std::visit(
        overloaded{
            [&](const page_action::Load& load) { navigate(load.url); },
            [&](const page_action::ShowOwnPage& page) {
                // Committed as the document at the address, which no page can do: the request for
                // it gets the program's page in place of the network's answer. Loaded in place of
                // a failed load, it takes that load's place, and reloading it loads the address.
                own_page = std::pair{page.url, page.html};
                navigate(page.url);
            },
            [&](const page_action::Reload&) { view->Reload(); },
            [&](const page_action::OpenExternally& open) {
                // The system's handler may take its time, and run a loop of its own: from the
                // message loop, not inside the runtime's handler.
                post_to_loop([weak = weak_from_this(), url = open.url] {
                    const auto state = weak.lock();
                    if (!state) {
                        return;
                    }
                    if (const auto opened = open_with_system_handler(state->window, url); !opened) {
                        state->report_failure(opened.error());
                    }
                });
            },
            [&](const page_action::RecordPageAddress& record) {
                // Each commit starts a new document generation, which refuses every request the
                // old document still sends; a document without an address is refused every
                // command.
                bridge->commit(record.url.value_or(""));
            },
            [&](const page_action::SetZoom& zoom) { controller->put_ZoomFactor(zoom.level); },
            [&](const page_action::GoBack&) { view->GoBack(); },
            [&](const page_action::GoForward&) { view->GoForward(); },
            [&](const page_action::WakeAfter& wake) {
                run_after(shared_from_this(), &State::wake_timer, wake.delay, &State::wake);
            },
            [&](const page_action::OfferHungPageDialog&) { offer_hung_page_dialog(); },
            [&](const page_action::DismissHungPageDialog&) { hung_page_dialog.reset(); },
            [&](const page_action::EndProcessAndReload&) { end_hung_page(); },
            // The decisions are the event handlers', and asking the page to close is
            // WebView::ask_to_close's. The downloads and permissions are not reported to this
            // policy (the runtime keeps them), so it never asks for them.
            [](const auto&) {},
        },
        action);
}

void WebView::State::wake() {
    (void)handle(page_event::Woken{});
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
    // Only the top-level document's script posts here: its renderer answers.
    page_answers_again();
    // The web view's own record of the document that posted; nothing the message says.
    CoTaskText source;
    args->get_Source(source.put());
    CoTaskText text;
    if (FAILED(args->TryGetWebMessageAsString(text.put()))) {
        return; // not the bridge's: its messages are strings
    }
    const auto message_text = narrow(text.view());
    const auto sender = narrow(source.view());
    if (!message_text || !sender) {
        return;
    }
    if (awaiting_response && navigation_committed == Committed::Document) {
        held_messages.emplace_back(*message_text, *sender);
        return;
    }
    bridge->take(*message_text, *sender);
}

void WebView::State::release_messages() {
    awaiting_response = false;
    for (const auto& [text, sender] : std::exchange(held_messages, {})) {
        if (closed || !view) {
            return;
        }
        bridge->take(text, sender);
    }
}

void WebView::State::on_response(ICoreWebView2WebResourceResponseReceivedEventArgs* args) {
    ComRef<ICoreWebView2WebResourceRequest> request;
    ComRef<ICoreWebView2WebResourceResponseView> response;
    args->get_Request(request.put());
    args->get_Response(response.put());
    if (!request || !response) {
        return;
    }
    CoTaskText uri;
    request->get_Uri(uri.put());
    const auto address = narrow(uri.view());
    int status = 0;
    response->get_StatusCode(&status);
    // The event comes for every request of the page; only the top-level navigation's own answer
    // (the runtime names the request, no page can) says what its document is. A redirect's
    // answer makes no document.
    const bool navigation_answer = awaiting_response && address && *address == navigation_address;
    const bool late = !awaiting_response && address && *address == committed_address;
    if ((!navigation_answer && !late) || (status >= 300 && status < 400)) {
        return;
    }
    std::string policy_text;
    ComRef<ICoreWebView2HttpResponseHeaders> headers;
    ComRef<ICoreWebView2HttpHeadersCollectionIterator> values;
    if (SUCCEEDED(response->get_Headers(headers.put())) && headers &&
        SUCCEEDED(headers->GetHeaders(L"Content-Security-Policy", values.put())) && values) {
        BOOL has = FALSE;
        while (SUCCEEDED(values->get_HasCurrentHeader(&has)) && has != FALSE) {
            CoTaskText name;
            CoTaskText value;
            if (SUCCEEDED(values->GetCurrentHeader(name.put(), value.put()))) {
                if (!policy_text.empty()) {
                    policy_text += ',';
                }
                policy_text += narrow(value.view()).value_or("sandbox");
            }
            if (FAILED(values->MoveNext(&has))) {
                break;
            }
        }
    }
    if (navigation_committed != Committed::Document && !late) {
        // Before the commit: the document that commits next is judged by it.
        (void)handle(page_event::ResponseReceived{
            .url = *address,
            .main_frame = true,
            .http_status = static_cast<std::uint16_t>(std::clamp(status, 0, 999)),
            .content_security_policy = policy_text});
        return;
    }
    // After the commit: the document is refused from now on, and whatever it sent meanwhile
    // is judged so too.
    if (sandboxes_origin(policy_text)) {
        (void)handle(page_event::OpaqueOrigin{});
    }
    if (!late) {
        release_messages();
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

bool WebView::ask_to_close() {
    State& state = *m_state;
    if (!state.ready || state.closed || !state.view) {
        return false;
    }
    // A page that does not answer, or whose process has gone, cannot agree: the window closes
    // without asking it.
    if (!has<page_action::AskPageToClose>(state.handle(page_event::CloseRequested{}))) {
        return false;
    }
    state.close_probe = new_close_probe();
    if (FAILED(state.view->Navigate(state.close_probe.c_str()))) {
        state.close_probe.clear();
        return false;
    }
    return true;
}

void WebView::State::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args,
                                            Frame frame) {
    if (frame == Frame::Main && !close_probe.empty()) {
        CoTaskText uri;
        args->get_Uri(uri.put());
        if (uri.view() == close_probe) {
            // The page let the window go: it stays on its page until the window closes. A page
            // that kept it hears nothing more of this close; whoever closes it again asks again,
            // at an address of its own.
            close_probe.clear();
            args->put_Cancel(TRUE);
            ::PostMessageW(window, page_agreed_to_close, 0, 0);
            return;
        }
    }
    const auto event = navigation_event(args, frame);
    if (has<page_action::Cancel>(handle(event))) {
        args->put_Cancel(TRUE);
        return;
    }
    if (frame == Frame::Main) {
        // A redirect is the same navigation at its next address.
        UINT64 id = 0;
        args->get_NavigationId(&id);
        if (id != navigation_id) {
            navigation_committed = Committed::Nothing;
        }
        navigation_id = id;
        navigation_address = event.url;
        awaiting_response = true;
    }
}

void WebView::State::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
    // Never a second window: the policy loads the address in this one or hands it on, and the
    // page's window.open returns null.
    args->put_Handled(TRUE);
    (void)handle(new_window_event(args));
}

void WebView::State::on_content_loading(ICoreWebView2ContentLoadingEventArgs* args) {
    BOOL error_page = FALSE;
    args->get_IsErrorPage(&error_page);
    if (error_page != FALSE) {
        // The runtime's own error page: a document no page command is granted to, reported to the
        // policy after the failure it shows (on_navigation_completed), as the other engines
        // report a failure before their error page.
        navigation_committed = Committed::ErrorPage;
        bridge->end();
        return;
    }
    navigation_committed = Committed::Document;
    committed_address = navigation_address;
    CoTaskText source;
    view->get_Source(source.put());
    const auto address = narrow(source.view());
    (void)handle(page_event::Committed{address.value_or(""), address.has_value()});
}

void WebView::State::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
    UINT64 id = 0;
    args->get_NavigationId(&id);
    if (id != navigation_id) {
        // The end of a navigation that is not the one under way: one the policy or the window
        // cancelled as it started, or one another navigation replaced. It says nothing of the
        // document shown, nor of the one still to come; the answer to the shown document's
        // hello may have been lost to it all the same.
        bridge->tell_generation();
        return;
    }
    // A document that came without a response the runtime reported (the history's cache, a
    // page of the program's own) keeps the address it committed with.
    release_messages();
    bridge->tell_generation();
    BOOL success = FALSE;
    args->get_IsSuccess(&success);
    const auto committed = std::exchange(navigation_committed, Committed::Nothing);
    if (success != FALSE) {
        (void)handle(page_event::LoadFinished{});
        return;
    }
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    args->get_WebErrorStatus(&status);
    int http_status = 0;
    const auto with_status = ComRef<ICoreWebView2NavigationCompletedEventArgs>::retain(args)
                                 .query<ICoreWebView2NavigationCompletedEventArgs2>(
                                     IID_ICoreWebView2NavigationCompletedEventArgs2);
    if (with_status) {
        with_status->get_HttpStatusCode(&http_status);
    }
    std::string address = navigation_address;
    if (address.empty()) {
        CoTaskText source;
        view->get_Source(source.put());
        address = narrow(source.view()).value_or("");
    }
    // An HTTP error is the server's answer, shown as the page it is.
    const bool answered = committed == Committed::Document || http_status != 0;
    const auto actions = handle(page_event::LoadFailed{address, load_failure(status), answered});
    if (committed == Committed::ErrorPage && !has<page_action::ShowOwnPage>(actions) && !closed) {
        // The error page the policy left is a document without an address of its own.
        (void)handle(page_event::Committed{"", false});
    }
}

void WebView::State::on_permission(ICoreWebView2PermissionRequestedEventArgs* args) {
    COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    args->get_PermissionKind(&kind);
    // Notifications are the policy's; the runtime asks the user, in the page, for the others.
    if (kind != COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS) {
        return;
    }
    const bool allowed =
        has<page_action::Allow>(handle(page_event::PermissionRequested{Permission::Notification}));
    args->put_State(allowed ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                            : COREWEBVIEW2_PERMISSION_STATE_DENY);
}

void WebView::State::on_full_screen_element(IUnknown* /*args*/) {
    BOOL contains = FALSE;
    if (FAILED(view->get_ContainsFullScreenElement(&contains))) {
        return;
    }
    if (contains == FALSE) {
        set_page_fullscreen(false);
        return;
    }
    // The page's full screen is the policy's to grant, to the document shown, as on every
    // platform. Another document's element stays within the window.
    if (has<page_action::Allow>(handle(page_event::PermissionRequested{Permission::Fullscreen}))) {
        set_page_fullscreen(true);
    }
}

void WebView::State::set_page_fullscreen(bool fullscreen) {
    // From the message loop: whoever hears of the window's change may close the window, and
    // with it the web view that is delivering the runtime's event.
    post_to_loop([weak = weak_from_this(), fullscreen] {
        const auto state = weak.lock();
        if (!state || state->closed || !state->host.page_fullscreen) {
            return;
        }
        if (const auto changed = state->host.page_fullscreen(fullscreen); !changed) {
            state->report_failure(Error{"the window cannot follow the page's full screen: " +
                                        changed.error().message});
        }
    });
}

void WebView::State::on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
    COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
    UINT key = 0;
    args->get_KeyEventKind(&kind);
    args->get_VirtualKey(&key);
    if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN &&
        kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) {
        return;
    }
    if (kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN && key == VK_SPACE) {
        args->put_Handled(TRUE);
        post_to_loop([window = window] {
            if (::IsWindow(window) != FALSE) {
                open_window_menu(window);
            }
        });
        return;
    }
    if (on_key(key)) {
        args->put_Handled(TRUE);
        return;
    }
    // The runtime's own keys are off (apply_settings) but for printing, which shows the page's
    // print preview over the page, in the window.
    if (key == 'P' && held_modifiers().control && !held_modifiers().alt) {
        const auto one_key = ComRef<ICoreWebView2AcceleratorKeyPressedEventArgs>::retain(args)
                                 .query<ICoreWebView2AcceleratorKeyPressedEventArgs2>(
                                     IID_ICoreWebView2AcceleratorKeyPressedEventArgs2);
        if (one_key) {
            one_key->put_IsBrowserAcceleratorKeyEnabled(TRUE);
        }
    }
}

bool WebView::State::on_key(UINT virtual_key) {
    const auto key = key_event(virtual_key, held_modifiers());
    return key && !handle(*key).empty();
}

} // namespace shell::win32
