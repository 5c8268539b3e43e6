/*
 * Acts as the browser side of a scripted test. An environment makes a controller with its view,
 * and many of the calls the program makes on them are logged through Runtime and answered from
 * stored or scripted values. In the other direction scripted events enter at Controller::play,
 * which handles the window, dialog and key events and passes the rest to View::play; that builds
 * an arguments object and fires the program's handlers. Arguments with deferrals report the
 * program's decision once the last deferral completes. The view's closed flag governs both
 * directions: afterwards logged calls fail and web view events are dropped.
 */
#include "tests/shell/win32/webview_stand_in/objects.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace stand_in {

namespace {

// What View::call and Controller::call answer once the web view is closed. The macro makes a
// failing HRESULT of the Win32 code, so the FAILED checks in the callers take their early exit.
const HRESULT closed_result = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// One row of a table that pairs a script's word with an SDK value. A table can be read both ways:
// named() goes from word to value, name_of() from value to word.
template <typename Enum>
struct Named {
    const char* name;
    Enum value;
};

// A scripted name of one of the SDK's enumerations; the default when the name is missing,
// and the stand-in logs a name it does not know.
template <typename Enum, std::size_t size>
Enum named(const json& event, const char* key, const Named<Enum> (&names)[size], Enum otherwise) {
    // A missing key is normal and takes the default silently. Only a key that is present and fits
    // no row is logged, which includes a value that is not a string.
    if (!event.contains(key)) {
        return otherwise;
    }
    for (const auto& entry : names) {
        if (event[key] == entry.name) {
            return entry.value;
        }
    }
    Runtime::get().note(json{{"script_error", std::string("unknown ") + key}, {"event", event}});
    return otherwise;
}

// The reverse of named(). A value without a row is given as its decimal number, so a constant the
// table lacks still shows in the log.
template <typename Enum, std::size_t size>
std::string name_of(Enum value, const Named<Enum> (&names)[size]) {
    for (const auto& entry : names) {
        if (entry.value == value) {
            return entry.name;
        }
    }
    return std::to_string(static_cast<long long>(value));
}

// A status that is not listed cannot be scripted: its word is logged as a script error and
// NavigationCompleted carries the unknown status.
const Named<COREWEBVIEW2_WEB_ERROR_STATUS> error_statuses[] = {
    {"unknown", COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
    {"certificate_is_invalid", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID},
    {"server_unreachable", COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE},
    {"timeout", COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT},
    {"connection_aborted", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED},
    {"connection_reset", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET},
    {"disconnected", COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED},
    {"cannot_connect", COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT},
    {"host_name_not_resolved", COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED},
    {"operation_canceled", COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED},
    {"redirect_failed", COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED},
    {"unexpected_error", COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR},
};

// The first row is special: View::play sends it to browser_ended(), which closes the web view,
// while the other kinds only fire ProcessFailed.
const Named<COREWEBVIEW2_PROCESS_FAILED_KIND> failed_kinds[] = {
    {"browser_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED},
    {"render_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED},
    {"render_process_unresponsive", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE},
    {"frame_render_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED},
    {"utility_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED},
    {"sandbox_helper_process_exited",
     COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED},
    {"gpu_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED},
    {"unknown_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED},
};

const Named<COREWEBVIEW2_PROCESS_FAILED_REASON> failed_reasons[] = {
    {"unexpected", COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED},
    {"unresponsive", COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE},
    {"terminated", COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED},
    {"crashed", COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED},
    {"launch_failed", COREWEBVIEW2_PROCESS_FAILED_REASON_LAUNCH_FAILED},
    {"out_of_memory", COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY},
    {"profile_deleted", COREWEBVIEW2_PROCESS_FAILED_REASON_PROFILE_DELETED},
};

// A filter for all covers each context. A request scripted as all is the narrow case: only a
// filter that says all as well covers it.
const Named<COREWEBVIEW2_WEB_RESOURCE_CONTEXT> resource_contexts[] = {
    {"all", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL},
    {"document", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
    {"stylesheet", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
    {"image", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
    {"media", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA},
    {"font", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
    {"script", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
    {"xml_http_request", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST},
    {"fetch", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH},
    {"websocket", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET},
    {"other", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER},
};

// These are flags, tested with a bitwise and in fire_resource_request(). A filter for all
// therefore covers each single kind, and a request scripted as none is covered by no filter.
const Named<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS> source_kinds[] = {
    {"none", COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE},
    {"document", COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT},
    {"shared_worker", COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER},
    {"service_worker", COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER},
    {"all", COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL},
};

// Top frame and frame navigations both take new_document when the script names no kind.
const Named<COREWEBVIEW2_NAVIGATION_KIND> navigation_kinds[] = {
    {"reload", COREWEBVIEW2_NAVIGATION_KIND_RELOAD},
    {"back_or_forward", COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD},
    {"new_document", COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT},
};

// An AcceleratorKeyPressed without a kind counts as key_down.
const Named<COREWEBVIEW2_KEY_EVENT_KIND> key_event_kinds[] = {
    {"key_down", COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN},
    {"key_up", COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP},
    {"system_key_down", COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN},
    {"system_key_up", COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP},
};

// Read from value to word only, to log the reason given to MoveFocus.
const Named<COREWEBVIEW2_MOVE_FOCUS_REASON> focus_reasons[] = {
    {"programmatic", COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC},
    {"next", COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT},
    {"previous", COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS},
};

// Gives the caller a copy to free, as COM getters do. A null out parameter is refused before
// anything is allocated, and a null copy is reported as out of memory, so S_OK comes with a
// string.
HRESULT give_text(const std::string& text, LPWSTR* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = task_text(text);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// One null check for the plain getters; the out parameter is written only on success. T has to
// come out the same from both arguments, so a caller that passes a bare nullptr names it, as
// Request::get_Content does.
template <typename T>
HRESULT give_value(T value, T* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = value;
    return S_OK;
}

// A value that is not a string is treated like a missing key and takes the default without a log
// entry, unlike in named().
std::string text_of(const json& event, const char* key, const std::string& otherwise) {
    return event.contains(key) && event[key].is_string() ? event[key].get<std::string>()
                                                         : otherwise;
}

// Whether the address matches a filter's pattern, in which "*" stands for any text.
bool matches(std::string_view pattern, std::string_view text) {
    // The end of the pattern matches only the end of the text, so a pattern without a star has to
    // equal the whole address: "app/" does not cover "app/page".
    if (pattern.empty()) {
        return text.empty();
    }
    if (pattern.front() == '*') {
        // The star takes 0 characters, then 1, and so on, until the rest of the pattern fits. For
        // "a*c" against "abbc" it stands before "bbc", tries "bbc", "bc" and "c", and succeeds
        // with skip 2. The bound is inclusive so that a star at the end can take everything.
        for (std::size_t skip = 0; skip <= text.size(); ++skip) {
            if (matches(pattern.substr(1), text.substr(skip))) {
                return true;
            }
        }
        return false;
    }
    // Other characters have to be equal, case included. The emptiness check comes first because
    // front() of an empty view is undefined.
    return !text.empty() && pattern.front() == text.front() &&
           matches(pattern.substr(1), text.substr(1));
}

// All the bytes of a stream from its start.
std::optional<std::string> read_stream(IStream* stream) {
    // No stream and a stream without bytes are different results: nullopt here, an empty string
    // below.
    if (stream == nullptr) {
        return std::nullopt;
    }
    LARGE_INTEGER start{};
    // The program may have left the position at the end after writing. It is set to the start
    // before reading, and again afterwards for whoever reads the shared stream next.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    std::string bytes;
    char buffer[4096];
    ULONG read = 0;
    // Read can succeed with fewer bytes than asked, and with none at the end, so the count has to
    // end the loop too. 10000 bytes come as 4096, 4096 and 1808, then 0.
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) {
        bytes.append(buffer, read);
    }
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return bytes;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// What GetDeferral hands out. It knows nothing of the event and only holds the callback from
// Deferrable::defer(). Releasing it without Complete does not run the callback, so the event's
// outcome then stays open.
class Deferral final : public Object<ICoreWebView2Deferral> {
public:
    explicit Deferral(std::function<void()> completed) : m_completed(std::move(completed)) {}
    HRESULT STDMETHODCALLTYPE Complete() override {
        Runtime::get().record(json{{"call", "Complete"}, {"interface", "ICoreWebView2Deferral"}});
        // The callback is taken out before it runs, so a second Complete is logged but does not
        // count down again.
        if (auto completed = std::exchange(m_completed, nullptr)) {
            completed();
        }
        return S_OK;
    }

private:
    std::function<void()> m_completed;
};

// What an event's arguments have in common: the deferrals the program took, and what happens
// once the program has finished with the event (at once, or when the last deferral completes).
class Deferrable {
public:
    HRESULT defer(ICoreWebView2Deferral** out, const char* event) {
        if (out == nullptr) {
            return E_POINTER;
        }
        Runtime::get().record(json{{"call", "GetDeferral"}, {"event", event}});
        // Each deferral adds one here and takes one off in its callback. The callback holds a
        // plain pointer, so the arguments must outlive it: play() holds them while the handlers
        // run, and afterwards the reference inside m_then does.
        ++m_open;
        *out = new Deferral([this] {
            // A deferral can complete while the handlers still run. The count then reaches 0 with
            // m_then empty, nothing happens here, and handled() finishes instead. With two
            // deferrals left open the count goes 2, 1, 0 and only the second Complete finishes.
            if (--m_open == 0 && m_then) {
                finish();
            }
        });
        return S_OK;
    }
    // The handlers have returned. The function may hold the last reference to this object.
    void handled(std::function<void()> then) {
        // Stored before the check, so that finish() finds it on both paths: at once, or later from
        // the last Complete.
        m_then = std::move(then);
        if (m_open == 0) {
            finish();
        }
    }

private:
    void finish() {
        // Moved into a local, the function keeps this object alive until the method ends. It also
        // breaks the cycle of an object whose member holds a reference to itself, and makes the
        // outcome come out once.
        const auto then = std::exchange(m_then, nullptr);
        then();
    }
    // Deferrals taken and not yet completed.
    int m_open = 0;
    // Empty until the handlers have returned, and again after finish(); a deferral's callback
    // tells by it whether the event may end.
    std::function<void()> m_then;
};

// A property of BOOL that the program sets: logged through the class's own call().
#define STAND_IN_PROPERTY(Name, initial)                                                           \
    HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {                                   \
        return give_value(m_##Name, value);                                                        \
    }                                                                                              \
    HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {                                    \
        m_##Name = value;                                                                          \
        return call(json{{"call", "put_" #Name}, {"value", value != FALSE}});                      \
    }                                                                                              \
    BOOL m_##Name = initial;

class Settings final : public Object<ICoreWebView2Settings9> {
public:
    // STAND_IN_PROPERTY's setters end in an unqualified call(json), so a class that uses the macro
    // has to supply one. This one touches no member and can be static.
    static HRESULT call(json entry) {
        Runtime::get().record(std::move(entry));
        return S_OK;
    }
    // Each line makes a getter, a logging setter and a field. The second argument is what the
    // program reads until it puts something else.
    STAND_IN_PROPERTY(IsScriptEnabled, TRUE)
    STAND_IN_PROPERTY(IsWebMessageEnabled, TRUE)
    STAND_IN_PROPERTY(AreDefaultScriptDialogsEnabled, TRUE)
    STAND_IN_PROPERTY(IsStatusBarEnabled, TRUE)
    STAND_IN_PROPERTY(AreDevToolsEnabled, TRUE)
    STAND_IN_PROPERTY(AreDefaultContextMenusEnabled, TRUE)
    STAND_IN_PROPERTY(AreHostObjectsAllowed, TRUE)
    STAND_IN_PROPERTY(IsZoomControlEnabled, TRUE)
    STAND_IN_PROPERTY(IsBuiltInErrorPageEnabled, TRUE)
    STAND_IN_PROPERTY(AreBrowserAcceleratorKeysEnabled, TRUE)
    STAND_IN_PROPERTY(IsPasswordAutosaveEnabled, FALSE)
    STAND_IN_PROPERTY(IsGeneralAutofillEnabled, TRUE)
    STAND_IN_PROPERTY(IsPinchZoomEnabled, TRUE)
    STAND_IN_PROPERTY(IsSwipeNavigationEnabled, TRUE)
    STAND_IN_PROPERTY(IsReputationCheckingRequired, TRUE)
    STAND_IN_PROPERTY(IsNonClientRegionSupportEnabled, FALSE)
};

// The request as handlers see it, for WebResourceRequested and WebResourceResponseReceived alike.
// Address and method are fixed when it is made.
class Request final : public Object<ICoreWebView2WebResourceRequest> {
public:
    Request(std::string uri, std::string method)
        : m_uri(std::move(uri)), m_method(std::move(method)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(m_uri, uri); }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
        return give_text(m_method, method);
    }
    // Succeeds with a null stream, the form of a request without a body.
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        return give_value<IStream*>(nullptr, content);
    }
    // Lets ResourceRequestedArgs::outcome() read the address without a COM string to free.
    const std::string& uri() const { return m_uri; }

private:
    std::string m_uri;
    std::string m_method;
};

// Made by CreateWebResourceResponse and handed back by the program through put_Response. Its
// fields are read only when the outcome is recorded, so changes made before the last deferral
// completes still count.
class Response final : public Object<ICoreWebView2WebResourceResponse> {
public:
    Response(IStream* content, int status, std::string reason, std::string headers)
        : m_content(Ref<IStream>::retain(content)), m_status(status), m_reason(std::move(reason)),
          m_headers(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        return m_content.give(content);
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
        // The new stream is retained before the old one is released, so putting the same stream
        // again does not destroy it on the way.
        m_content = Ref<IStream>::retain(content);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
        return give_value(m_status, status);
    }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
        m_status = status;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
        return give_text(m_reason, reason);
    }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
        m_reason = utf8(reason);
        return S_OK;
    }
    json describe() const {
        json entry{{"status", m_status}, {"reason", m_reason}, {"headers", m_headers}};
        // The stream is shared with the program, not copied, so reading moves its position even
        // from this const method. A null stream is logged as null, an empty one as an empty body.
        const auto body = read_stream(m_content.get());
        entry["body"] = body ? json(*body) : json(nullptr);
        return entry;
    }

private:
    Ref<IStream> m_content;
    int m_status;
    std::string m_reason;
    std::string m_headers;
};

// Serves top frame and frame navigations. The program can change only the cancel flag, which
// View::play reads after the handlers have returned, and for the top frame only.
class NavigationStartingArgs final : public Object<ICoreWebView2NavigationStartingEventArgs3> {
public:
    NavigationStartingArgs(std::string uri, BOOL user, BOOL redirected, UINT64 id,
                           COREWEBVIEW2_NAVIGATION_KIND kind)
        : m_uri(std::move(uri)), m_user(user), m_redirected(redirected), m_id(id), m_kind(kind) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(m_uri, uri); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        return give_value(m_user, value);
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
        return give_value(m_redirected, value);
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
        return give_value(m_cancel, value);
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
        Runtime::get().record(json{{"call", "put_Cancel"}, {"value", value != FALSE}});
        // The last value put counts, so a handler can take back an earlier handler's cancel.
        m_cancel = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
        return give_value(m_id, value);
    }
    HRESULT STDMETHODCALLTYPE get_NavigationKind(COREWEBVIEW2_NAVIGATION_KIND* value) override {
        return give_value(m_kind, value);
    }
    bool cancelled() const { return m_cancel != FALSE; }

private:
    std::string m_uri;
    BOOL m_user;
    BOOL m_redirected;
    UINT64 m_id;
    COREWEBVIEW2_NAVIGATION_KIND m_kind;
    BOOL m_cancel = FALSE;
};

// The new address is not in here. Handlers ask the view's get_Source for it, so View::play has to
// set m_source before it fires the event.
class SourceChangedArgs final : public Object<ICoreWebView2SourceChangedEventArgs> {
public:
    explicit SourceChangedArgs(BOOL new_document) : m_new_document(new_document) {}
    HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* value) override {
        return give_value(m_new_document, value);
    }

private:
    BOOL m_new_document;
};

// Carries the id of the navigation last started, by which the program can pair it with its
// NavigationStarting.
class ContentLoadingArgs final : public Object<ICoreWebView2ContentLoadingEventArgs> {
public:
    ContentLoadingArgs(BOOL error_page, UINT64 id) : m_error_page(error_page), m_id(id) {}
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override {
        return give_value(m_error_page, value);
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
        return give_value(m_id, value);
    }

private:
    BOOL m_error_page;
    UINT64 m_id;
};

// Holds the result as View::play settled it, with a cancelled navigation already turned into a
// failure.
class NavigationCompletedArgs final : public Object<ICoreWebView2NavigationCompletedEventArgs2> {
public:
    NavigationCompletedArgs(BOOL success, COREWEBVIEW2_WEB_ERROR_STATUS status, UINT64 id, int http)
        : m_success(success), m_status(status), m_id(id), m_http(http) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
        return give_value(m_success, value);
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override {
        return give_value(m_status, value);
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
        return give_value(m_id, value);
    }
    HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* value) override {
        return give_value(m_http, value);
    }

private:
    BOOL m_success;
    COREWEBVIEW2_WEB_ERROR_STATUS m_status;
    UINT64 m_id;
    int m_http;
};

// Keeps the message as JSON and derives both forms on request. The string hi reads as "hi" with
// its quotes through get_WebMessageAsJson and as plain hi through TryGetWebMessageAsString; an
// object can be read as JSON only.
class WebMessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
public:
    WebMessageArgs(std::string source, json message)
        : m_source(std::move(source)), m_message(std::move(message)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        return give_text(m_source, source);
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
        return give_text(m_message.dump(), value);
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
        // A message of another type is refused, and the out parameter is set to null so that a
        // caller who frees it regardless frees nothing.
        if (!m_message.is_string()) {
            if (value != nullptr) {
                *value = nullptr;
            }
            return E_INVALIDARG;
        }
        return give_text(m_message.get<std::string>(), value);
    }

private:
    std::string m_source;
    json m_message;
};

// Has two separate counts: the references from Object decide how long it lives, the deferrals from
// Deferrable when its outcome is recorded.
class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgs3>,
                            public Deferrable {
public:
    NewWindowArgs(std::string uri, BOOL user, std::string name)
        : m_uri(std::move(uri)), m_user(user), m_name(std::move(name)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(m_uri, uri); }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
        Runtime::get().record(json{{"call", "put_NewWindow"}, {"window", window != nullptr}});
        // A later window replaces an earlier one, and null takes it away again.
        m_window = Ref<ICoreWebView2>::retain(window);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
        return m_window.give(window);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        Runtime::get().record(json{{"call", "put_Handled"}, {"value", value != FALSE}});
        m_handled = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
        return give_value(m_handled, value);
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        return give_value(m_user, value);
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        return defer(deferral, "NewWindowRequested");
    }
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return give_text(m_name, name); }
    // Meant to be read once the event is finished. It bears no call name; View::play adds that.
    json outcome() const {
        return json{{"handled", m_handled != FALSE}, {"new_window", static_cast<bool>(m_window)}};
    }

private:
    std::string m_uri;
    BOOL m_user;
    std::string m_name;
    BOOL m_handled = FALSE;
    Ref<ICoreWebView2> m_window;
};

// A script that names no kind asks for notifications.
const Named<COREWEBVIEW2_PERMISSION_KIND> permission_kinds[] = {
    {"unknown", COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION},
    {"microphone", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE},
    {"camera", COREWEBVIEW2_PERMISSION_KIND_CAMERA},
    {"geolocation", COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION},
    {"notifications", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS},
    {"other_sensors", COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS},
    {"clipboard_read", COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ},
};

// Used only to name the state in the log; a value outside the three would show as its number.
const Named<COREWEBVIEW2_PERMISSION_STATE> permission_states[] = {
    {"default", COREWEBVIEW2_PERMISSION_STATE_DEFAULT},
    {"allow", COREWEBVIEW2_PERMISSION_STATE_ALLOW},
    {"deny", COREWEBVIEW2_PERMISSION_STATE_DENY},
};

// The state starts as default, so a program that decides nothing is reported as such and not as
// allow or deny.
class PermissionArgs final : public Object<ICoreWebView2PermissionRequestedEventArgs>,
                             public Deferrable {
public:
    PermissionArgs(std::string uri, COREWEBVIEW2_PERMISSION_KIND kind, BOOL user)
        : m_uri(std::move(uri)), m_kind(kind), m_user(user) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(m_uri, uri); }
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
        return give_value(m_kind, kind);
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        return give_value(m_user, value);
    }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override {
        return give_value(m_state, state);
    }
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
        Runtime::get().record(
            json{{"call", "put_State"}, {"value", name_of(state, permission_states)}});
        m_state = state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        return defer(deferral, "PermissionRequested");
    }
    // Bears its own call name, unlike the outcomes of NewWindowArgs and DownloadArgs, so
    // View::play records it as it is.
    json outcome() const {
        return json{{"call", "PermissionOutcome"},
                    {"kind", name_of(m_kind, permission_kinds)},
                    {"state", name_of(m_state, permission_states)}};
    }

private:
    std::string m_uri;
    COREWEBVIEW2_PERMISSION_KIND m_kind;
    BOOL m_user;
    COREWEBVIEW2_PERMISSION_STATE m_state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

// Knows the download's address and type, what there is when it starts; the interface's other
// methods answer E_NOTIMPL.
class DownloadOperation final : public Object<ICoreWebView2DownloadOperation> {
public:
    DownloadOperation(std::string uri, std::string mime_type)
        : m_uri(std::move(uri)), m_mime_type(std::move(mime_type)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(m_uri, uri); }
    HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* value) override {
        return give_text(m_mime_type, value);
    }

private:
    std::string m_uri;
    std::string m_mime_type;
};

// Makes its DownloadOperation once and shares it, so repeated get_DownloadOperation calls return
// the same object.
class DownloadArgs final : public Object<ICoreWebView2DownloadStartingEventArgs>,
                           public Deferrable {
public:
    DownloadArgs(std::string uri, std::string mime_type, std::string path)
        : m_operation(make<DownloadOperation>(std::move(uri), std::move(mime_type))),
          m_path(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** out) override {
        // m_operation is typed on the class, while give() needs the interface's type, hence a
        // second Ref. The operation's count goes from 1 to 2 for it, to 3 for the caller, and back
        // to 2 when the local ends.
        Ref<ICoreWebView2DownloadOperation> operation =
            Ref<ICoreWebView2DownloadOperation>::retain(m_operation.get());
        return operation.give(out);
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
        return give_value(m_cancel, value);
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
        Runtime::get().record(json{{"call", "put_Cancel"}, {"value", value != FALSE}});
        m_cancel = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
        return give_text(m_path, path);
    }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
        // Converted once, then logged from the member, so the log shows the very text that the
        // outcome will repeat. No file is written there.
        m_path = utf8(path);
        Runtime::get().record(json{{"call", "put_ResultFilePath"}, {"value", m_path}});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
        return give_value(m_handled, value);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        Runtime::get().record(json{{"call", "put_Handled"}, {"value", value != FALSE}});
        m_handled = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        return defer(deferral, "DownloadStarting");
    }
    // The path is the script's proposal unless the program put another.
    json outcome() const {
        return json{{"cancel", m_cancel != FALSE},
                    {"handled", m_handled != FALSE},
                    {"result_file_path", m_path}};
    }

private:
    Ref<DownloadOperation> m_operation;
    std::string m_path;
    BOOL m_cancel = FALSE;
    BOOL m_handled = FALSE;
};

// Made in two places: by View::play for failures that leave the web view open, and by
// browser_ended() for the end of the browser process.
class ProcessFailedArgs final : public Object<ICoreWebView2ProcessFailedEventArgs2> {
public:
    ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                      COREWEBVIEW2_PROCESS_FAILED_REASON reason, int exit_code)
        : m_kind(kind), m_reason(reason), m_exit_code(exit_code) {}
    HRESULT STDMETHODCALLTYPE
    get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) override {
        return give_value(m_kind, value);
    }
    HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* value) override {
        return give_value(m_reason, value);
    }
    HRESULT STDMETHODCALLTYPE get_ExitCode(int* value) override {
        return give_value(m_exit_code, value);
    }

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND m_kind;
    COREWEBVIEW2_PROCESS_FAILED_REASON m_reason;
    int m_exit_code;
};

// Made only for a request that a filter covers. The response starts as null and stays so if the
// program gives none.
class ResourceRequestedArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgs2>,
                                    public Deferrable {
public:
    ResourceRequestedArgs(Ref<Request> request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                          COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source)
        : m_request(std::move(request)), m_context(context), m_source(source) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        // The temporary Ref of the interface type releases its own reference at the end of the
        // statement, which leaves the caller exactly one.
        return Ref<ICoreWebView2WebResourceRequest>::retain(m_request.get()).give(request);
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
        return m_response.give(response);
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        Runtime::get().record(json{{"call", "put_Response"}, {"response", response != nullptr}});
        // The last response put is the one reported, and null withdraws an earlier one.
        m_response = Ref<ICoreWebView2WebResourceResponse>::retain(response);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        return defer(deferral, "WebResourceRequested");
    }
    HRESULT STDMETHODCALLTYPE
    get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* value) override {
        return give_value(m_context, value);
    }
    HRESULT STDMETHODCALLTYPE
    get_RequestedSourceKind(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* value) override {
        return give_value(m_source, value);
    }
    // The response the program gave, as the stand-in would send it to the page.
    json outcome() const {
        json entry{{"call", "WebResourceResponse"}, {"uri", m_request->uri()}};
        // Three cases: no response; one of the class above, whose status, headers and body can be
        // listed; and some other object behind the same interface, which can only be mentioned.
        // The cast tells the last two apart.
        if (!m_response) {
            entry["response"] = nullptr;
        } else if (auto* ours = dynamic_cast<Response*>(m_response.get())) {
            entry["response"] = ours->describe();
        } else {
            entry["response"] = "not made by the environment";
        }
        return entry;
    }

private:
    Ref<Request> m_request;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT m_context;
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS m_source;
    Ref<ICoreWebView2WebResourceResponse> m_response;
};

// Headers as a list of names and values, in order; a name may come more than once.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// HTTP header names do not depend on case. The casts are needed because tolower takes only values
// of unsigned char or EOF, and a plain char can be negative. Names of different length are
// unequal, so a prefix does not match.
bool same_name(const std::string& one, const std::string& other) {
    return std::ranges::equal(one, other, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

// Walks over its own copy of the list, so it stays usable after the headers object it came from
// has gone.
class HeaderIterator final : public Object<ICoreWebView2HttpHeadersCollectionIterator> {
public:
    explicit HeaderIterator(HeaderList headers) : m_headers(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
        if (name == nullptr || value == nullptr) {
            return E_POINTER;
        }
        // Past the last header, and at once for an empty list, the call fails and leaves the out
        // parameters alone.
        if (m_next >= m_headers.size()) {
            return HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
        }
        *name = task_text(m_headers[m_next].first);
        *value = task_text(m_headers[m_next].second);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
        return give_value<BOOL>(m_next < m_headers.size() ? TRUE : FALSE, has);
    }
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override {
        // The position stops at the size, so further calls keep answering FALSE. With two headers
        // it goes 0, 1, 2 and the two calls answer TRUE, then FALSE.
        if (m_next < m_headers.size()) {
            ++m_next;
        }
        return give_value<BOOL>(m_next < m_headers.size() ? TRUE : FALSE, has);
    }

private:
    HeaderList m_headers;
    // Index of the current header; equal to the size when none is left.
    std::size_t m_next = 0;
};

// The lookups by name share the private named(), so they agree on case and on order.
class ResponseHeaders final : public Object<ICoreWebView2HttpResponseHeaders> {
public:
    explicit ResponseHeaders(HeaderList headers) : m_headers(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* has) override {
        return give_value<BOOL>(named(utf8(name)).empty() ? FALSE : TRUE, has);
    }
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
        const auto found = named(utf8(name));
        if (found.empty()) {
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        }
        // Of a header that occurs more than once this gives the first value; GetHeaders walks over
        // all of them.
        return give_text(found.front().second, value);
    }
    HRESULT STDMETHODCALLTYPE
    GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** iterator) override {
        // An absent name gives an iterator with nothing in it, not the error that GetHeader
        // returns.
        const auto made = make<HeaderIterator>(named(utf8(name)));
        return Ref<ICoreWebView2HttpHeadersCollectionIterator>::retain(made.get()).give(iterator);
    }
    HRESULT STDMETHODCALLTYPE
    GetIterator(ICoreWebView2HttpHeadersCollectionIterator** iterator) override {
        // The iterator starts with one reference, which ends with the local; the caller gets
        // another through the interface's Ref.
        const auto made = make<HeaderIterator>(m_headers);
        return Ref<ICoreWebView2HttpHeadersCollectionIterator>::retain(made.get()).give(iterator);
    }

private:
    // Within this class the name hides the free function named(). The matching pairs are copied in
    // the order of the list.
    HeaderList named(const std::string& name) const {
        HeaderList found;
        std::ranges::copy_if(m_headers, std::back_inserter(found),
                             [&](const auto& header) { return same_name(header.first, name); });
        return found;
    }
    HeaderList m_headers;
};

// What the program may see of a response that has arrived. It has no setters, unlike Response, and
// its headers object is made once and shared by each get_Headers.
class ResponseView final : public Object<ICoreWebView2WebResourceResponseView> {
public:
    ResponseView(int status, HeaderList headers)
        : m_status(status), m_headers(make<ResponseHeaders>(std::move(headers))) {}
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override {
        return Ref<ICoreWebView2HttpResponseHeaders>::retain(m_headers.get()).give(headers);
    }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
        return give_value(m_status, status);
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
        return give_text("", reason);
    }

private:
    int m_status;
    Ref<ResponseHeaders> m_headers;
};

// Only informs the program: there is nothing to decide, so it takes no deferral and View::play
// records no outcome.
class ResponseReceivedArgs final
    : public Object<ICoreWebView2WebResourceResponseReceivedEventArgs> {
public:
    ResponseReceivedArgs(Ref<Request> request, Ref<ResponseView> response)
        : m_request(std::move(request)), m_response(std::move(response)) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        return Ref<ICoreWebView2WebResourceRequest>::retain(m_request.get()).give(request);
    }
    HRESULT STDMETHODCALLTYPE
    get_Response(ICoreWebView2WebResourceResponseView** response) override {
        return Ref<ICoreWebView2WebResourceResponseView>::retain(m_response.get()).give(response);
    }

private:
    Ref<Request> m_request;
    Ref<ResponseView> m_response;
};

// The key's data comes from the script. The two flags bring the program's answer back to
// Controller::play, which records them once the handlers have returned.
class AcceleratorArgs final : public Object<ICoreWebView2AcceleratorKeyPressedEventArgs2> {
public:
    AcceleratorArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key, INT lparam)
        : m_kind(kind), m_key(key), m_lparam(lparam) {}
    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* value) override {
        return give_value(m_kind, value);
    }
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* value) override {
        return give_value(m_key, value);
    }
    HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* value) override {
        return give_value(m_lparam, value);
    }
    HRESULT STDMETHODCALLTYPE
    get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* value) override {
        // A zeroed structure, whatever the script says; the event's own fields are the key and the
        // lparam.
        return give_value(COREWEBVIEW2_PHYSICAL_KEY_STATUS{}, value);
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
        return give_value(m_handled, value);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        Runtime::get().record(json{{"call", "put_Handled"}, {"value", value != FALSE}});
        m_handled = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsBrowserAcceleratorKeyEnabled(BOOL* value) override {
        return give_value(m_browser, value);
    }
    HRESULT STDMETHODCALLTYPE put_IsBrowserAcceleratorKeyEnabled(BOOL value) override {
        Runtime::get().record(
            json{{"call", "put_IsBrowserAcceleratorKeyEnabled"}, {"value", value != FALSE}});
        m_browser = value;
        m_browser_set = true;
        return S_OK;
    }
    bool handled() const { return m_handled != FALSE; }
    // Whether the program turned the runtime's own action on for this key press.
    bool browser_key() const { return m_browser_set && m_browser != FALSE; }

private:
    COREWEBVIEW2_KEY_EVENT_KIND m_kind;
    UINT m_key;
    INT m_lparam;
    BOOL m_handled = FALSE;
    BOOL m_browser = TRUE;
    // Needed because m_browser starts as TRUE and cannot show whether the program chose it. Left
    // alone, browser_key() is false; after a put of TRUE it is true, after FALSE false again.
    bool m_browser_set = false;
};

// One of the program's address filters. A request needs a single one that covers it, so their
// order does not matter.
struct Filter {
    std::string uri;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources;
    bool with_sources;
};

#define STAND_IN_EVENT(Name, Handler)                                                              \
public:                                                                                            \
    HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token)          \
        override {                                                                                 \
        return m_##Name.add(handler, token);                                                       \
    }                                                                                              \
    HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken token) override {               \
        return m_##Name.remove(token);                                                             \
    }                                                                                              \
    Handlers<Handler> m_##Name{#Name};

// The web view. It loads nothing: Navigate and its like are only logged, and what follows from
// them comes from the script through play(). Its controller holds it, and so does
// browser_watches() while its browser process runs.
class View final : public Object<ICoreWebView2_22> {
public:
    explicit View(Ref<ICoreWebView2Environment> environment)
        : m_environment(std::move(environment)), m_settings(make<Settings>()) {}

    bool closed() const { return m_closed; }
    // Dropping the handlers releases the program's objects and so breaks a cycle in which a
    // handler holds the web view. A handler that is running now survives, since fire() works on a
    // copy of the list. An event added with STAND_IN_EVENT needs its line here too.
    void close() {
        m_closed = true;
        m_NavigationStarting.clear();
        m_ContentLoading.clear();
        m_SourceChanged.clear();
        m_HistoryChanged.clear();
        m_NavigationCompleted.clear();
        m_FrameNavigationStarting.clear();
        m_FrameNavigationCompleted.clear();
        m_ProcessFailed.clear();
        m_WebMessageReceived.clear();
        m_NewWindowRequested.clear();
        m_DocumentTitleChanged.clear();
        m_WebResourceRequested.clear();
        m_WindowCloseRequested.clear();
        m_DOMContentLoaded.clear();
        m_DownloadStarting.clear();
        m_ContainsFullScreenElementChanged.clear();
        m_PermissionRequested.clear();
        m_WebResourceResponseReceived.clear();
    }

    // A call of the web view: logged, and refused once the web view is closed.
    HRESULT call(json entry) const {
        // A late call is still recorded, marked as closed, so a test can see that the program made
        // it.
        if (m_closed) {
            entry["closed"] = true;
        }
        Runtime::get().record(std::move(entry));
        return m_closed ? closed_result : S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        // The same Settings object each time, so what the program has put is still there when it
        // asks again.
        return Ref<ICoreWebView2Settings>::retain(m_settings.get()).give(settings);
    }
    // Does not go through call(), so it is neither logged nor refused after closing;
    // get_Environment and get_DocumentTitle behave alike.
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return give_text(m_source, uri); }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        // The source does not change here; that waits for a scripted event. The uri in this entry
        // matters later: when the call starts a step, View::play gets the entry and takes the
        // address from it for events that name none.
        return call(json{{"call", "Navigate"}, {"uri", utf8(uri)}});
    }
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
        return call(json{{"call", "NavigateToString"}, {"text", utf8(html)}});
    }
    HRESULT STDMETHODCALLTYPE Reload() override { return call(json{{"call", "Reload"}}); }
    HRESULT STDMETHODCALLTYPE GoBack() override { return call(json{{"call", "GoBack"}}); }
    HRESULT STDMETHODCALLTYPE GoForward() override { return call(json{{"call", "GoForward"}}); }
    HRESULT STDMETHODCALLTYPE Stop() override { return call(json{{"call", "Stop"}}); }
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override {
        return call(json{{"call", "OpenDevToolsWindow"}});
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR text) override {
        return call(json{{"call", "PostWebMessageAsJson"}, {"json", utf8(text)}});
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
        return call(json{{"call", "PostWebMessageAsString"}, {"text", utf8(text)}});
    }
    HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) override {
        return m_environment.give(environment);
    }
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override {
        return give_text("", title);
    }
    // Whether an element of the page is full screen, as the last ContainsFullScreenElementChanged
    // of the script said.
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override {
        // The entry carries the value even when the call is refused; the caller then gets the
        // error and the out parameter stays as it was.
        const HRESULT called = call(json{{"call", "get_ContainsFullScreenElement"},
                                         {"value", m_full_screen_element != FALSE}});
        if (FAILED(called)) {
            return called;
        }
        return give_value(m_full_screen_element, value);
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        // Counted before the call can be refused, so a refused one uses up a number too. Index 0
        // becomes the id script-1.
        const std::size_t index = m_scripts++;
        const Outcome outcome = Runtime::get().outcome("AddScriptToExecuteOnDocumentCreated");
        const HRESULT called =
            call(json{{"call", "AddScriptToExecuteOnDocumentCreated"}, {"text", utf8(script)}});
        if (FAILED(called)) {
            return called;
        }
        const std::wstring id = L"script-" + std::to_wstring(index + 1);
        // The id is captured by value because the completion runs from the message loop, after
        // this method's locals are gone. The handler has to copy the text if it needs it after
        // Invoke.
        return complete_later(outcome, handler,
                              [id](auto* completed) { completed->Invoke(S_OK, id.c_str()); });
    }
    // The script is not run: a success hands the handler the JSON text 0 whatever the script says.
    HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
        const Outcome outcome = Runtime::get().outcome("ExecuteScript");
        const HRESULT called = call(json{{"call", "ExecuteScript"}, {"text", utf8(script)}});
        if (FAILED(called)) {
            return called;
        }
        // complete_later() does nothing with a held outcome, so the handler is kept here for a
        // scripted CompleteScripts event to call.
        if (outcome.kind == Outcome::Kind::Held && handler != nullptr) {
            m_held_scripts.push_back(
                Ref<ICoreWebView2ExecuteScriptCompletedHandler>::retain(handler));
        }
        return complete_later(outcome, handler,
                              [](auto* completed) { completed->Invoke(S_OK, L"0"); });
    }
    // The browser process is a process of the stand-in's own making, started suspended when the
    // program first asks for its id: whoever ends it ends the web view, as the runtime's end
    // would (ProcessFailed with browser_process_exited, then the web view is closed).
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override;
    // The ids handed out are not stored, so an unknown one is logged like any other.
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
        return call(json{{"call", "RemoveScriptToExecuteOnDocumentCreated"}, {"id", utf8(id)}});
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        const HRESULT called = call(json{{"call", "AddWebResourceRequestedFilter"},
                                         {"uri", utf8(uri)},
                                         {"context", name_of(context, resource_contexts)}});
        // A filter is kept only if the call was accepted; one added after closing leaves no trace
        // but the log entry.
        if (SUCCEEDED(called)) {
            // The filter of old covers the requests of documents only, not those of workers.
            m_filters.push_back(Filter{utf8(uri), context,
                                       COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT,
                                       false});
        }
        return called;
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources) override {
        // The kinds are logged as a number because several flags may be combined, and such a sum
        // has no name in source_kinds.
        const HRESULT called =
            call(json{{"call", "AddWebResourceRequestedFilterWithRequestSourceKinds"},
                      {"uri", utf8(uri)},
                      {"context", name_of(context, resource_contexts)},
                      {"source_kinds", static_cast<unsigned>(sources)}});
        if (SUCCEEDED(called)) {
            m_filters.push_back(Filter{utf8(uri), context, sources, true});
        }
        return called;
    }

    // Each line makes add_ and remove_ methods and the list of handlers that play() fires. The
    // lists are public, as the macro opens with public, and close() has to clear each of them.
    STAND_IN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
    STAND_IN_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
    STAND_IN_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler)
    STAND_IN_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler)
    STAND_IN_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
    STAND_IN_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
    STAND_IN_EVENT(FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
    STAND_IN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)
    STAND_IN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
    STAND_IN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
    STAND_IN_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)
    STAND_IN_EVENT(ContainsFullScreenElementChanged,
                   ICoreWebView2ContainsFullScreenElementChangedEventHandler)
    STAND_IN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
    STAND_IN_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)
    STAND_IN_EVENT(DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler)
    STAND_IN_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler)
    STAND_IN_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)
    STAND_IN_EVENT(WebResourceResponseReceived,
                   ICoreWebView2WebResourceResponseReceivedEventHandler)

public:
    // Plays one scripted event; call is the logged call that started the step.
    void play(const json& event, const json& started_by);
    // The browser process ended: the web view is closed, and the program hears why.
    void browser_ended(COREWEBVIEW2_PROCESS_FAILED_REASON reason);

private:
    void fire_resource_request(const json& event, const std::string& uri);
    // Static because SetTimer takes a plain function. The view is found again by the timer's id.
    static void CALLBACK watch_browser(HWND window, UINT message, UINT_PTR timer, DWORD time);

    // Handlers of ExecuteScript calls whose outcome is held, oldest first.
    std::vector<Ref<ICoreWebView2ExecuteScriptCompletedHandler>> m_held_scripts;
    // The browser process, null until the program first asks for its id and again once its end has
    // been noticed.
    HANDLE m_browser = nullptr;

    // The environment keeps no reference to the view in return, so the two form no cycle.
    Ref<ICoreWebView2Environment> m_environment;
    Ref<Settings> m_settings;
    bool m_closed = false;
    // The current address: the answer of get_Source, and the fallback for events that bring none.
    std::string m_source = "about:blank";
    BOOL m_full_screen_element = FALSE;
    std::size_t m_scripts = 0;
    // Id of the top frame navigation last started, 0 before the first.
    UINT64 m_navigation = 0;
    // Id of the navigation a handler cancelled. It is compared with m_navigation, so it lapses by
    // itself when a navigation with another id starts.
    std::optional<UINT64> m_cancelled;
    std::vector<Filter> m_filters;
};

// Ties the view to a window and is the entry point for scripted events. It has no closed flag of
// its own but asks the view, so the end of the browser process makes the controller's calls fail
// as well.
class Controller final : public Object<ICoreWebView2Controller4> {
public:
    Controller(HWND parent, Ref<View> view) : m_parent(parent), m_view(std::move(view)) {}

    HRESULT call(json entry) const {
        if (m_view->closed()) {
            entry["closed"] = true;
        }
        Runtime::get().record(std::move(entry));
        return m_view->closed() ? closed_result : S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
        const Outcome outcome = Runtime::get().outcome("get_CoreWebView2");
        const HRESULT called = call(json{{"call", "get_CoreWebView2"}});
        // Closing comes before the script: a closed web view answers with its own failure, and
        // only an open one with the scripted result.
        if (FAILED(called)) {
            return called;
        }
        if (outcome.kind == Outcome::Kind::ReturnAtOnce) {
            *view = nullptr;
            return outcome.result;
        }
        return Ref<ICoreWebView2>::retain(m_view.get()).give(view);
    }
    // The setter stores the value before call() looks at the closed flag, so a refused put still
    // changes what the getter returns. The setters written out below do the same.
    STAND_IN_PROPERTY(IsVisible, TRUE)
    STAND_IN_PROPERTY(AllowExternalDrop, TRUE)
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override {
        return give_value(m_zoom, factor);
    }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) override {
        m_zoom = factor;
        return call(json{{"call", "put_ZoomFactor"}, {"value", factor}});
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
        return give_value(m_bounds, bounds);
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        m_bounds = bounds;
        return call(json{{"call", "put_Bounds"},
                         {"left", bounds.left},
                         {"top", bounds.top},
                         {"right", bounds.right},
                         {"bottom", bounds.bottom}});
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
        return call(json{{"call", "MoveFocus"}, {"reason", name_of(reason, focus_reasons)}});
    }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
        return give_value(m_parent, parent);
    }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override {
        // Window events played later act on the new parent, as they use this member.
        m_parent = parent;
        return call(json{{"call", "put_ParentWindow"}});
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        return call(json{{"call", "NotifyParentWindowPositionChanged"}});
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        // Recorded before closing, so on an open web view Close succeeds and its entry has no
        // closed mark. A second Close is marked and fails, and clears lists that are already
        // empty.
        const HRESULT called = call(json{{"call", "Close"}});
        m_AcceleratorKeyPressed.clear();
        m_ZoomFactorChanged.clear();
        m_MoveFocusRequested.clear();
        m_GotFocus.clear();
        m_LostFocus.clear();
        m_view->close();
        return called;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override {
        return give_value(m_background, color);
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
        m_background = color;
        return call(json{{"call", "put_DefaultBackgroundColor"},
                         {"a", color.A},
                         {"r", color.R},
                         {"g", color.G},
                         {"b", color.B}});
    }

    // Of these five the script can fire only AcceleratorKeyPressed; the others take handlers and
    // log that. Close() has to clear each one.
    STAND_IN_EVENT(ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler)
    STAND_IN_EVENT(MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler)
    STAND_IN_EVENT(GotFocus, ICoreWebView2FocusChangedEventHandler)
    STAND_IN_EVENT(LostFocus, ICoreWebView2FocusChangedEventHandler)
    STAND_IN_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler)

public:
    void play(const json& event, const json& started_by);

private:
    // The windows the parent window owns that show (the program's dialogs over it).
    std::vector<HWND> owned_windows() const;
    void note_dialogs(const std::string& label) const;
    void click_button(const std::string& text) const;

    // Not owned. The program can destroy the window while the controller lives, so the reports on
    // it include IsWindow.
    HWND m_parent;
    // The reference that keeps the view alive after the program has let go of it.
    Ref<View> m_view;
    RECT m_bounds{};
    double m_zoom = 1;
    COREWEBVIEW2_COLOR m_background{255, 255, 255, 255};
};

#undef STAND_IN_EVENT
#undef STAND_IN_PROPERTY

// The first object the program gets. It makes controllers and responses and keeps no list of them.
class Environment final : public Object<ICoreWebView2Environment15> {
public:
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        const Outcome outcome = Runtime::get().outcome("CreateCoreWebView2Controller");
        // The completion runs after this call has returned and needs the environment for the new
        // view; the program may have released its own reference by then.
        auto self = Ref<ICoreWebView2Environment>::retain(this);
        // The completion is queued before the call is logged, so that a step the call starts
        // plays its events after it.
        const HRESULT result =
            handler == nullptr ? E_POINTER
                               : complete_later(outcome, handler, [parent, self](auto* completed) {
                                     auto controller = make<Controller>(parent, make<View>(self));
                                     // Set before the handler is told, so that events which follow
                                     // from the handler's own calls already find this controller.
                                     // The captured Ref keeps the controller, and through it the
                                     // view, alive as long as the function exists.
                                     Runtime::get().set_player(
                                         [controller](const json& event, const json& started_by) {
                                             controller->play(event, started_by);
                                         });
                                     Runtime::get().note(json{{"made", "controller"}});
                                     // The pointer is lent for the call; a handler that keeps the
                                     // controller adds a reference.
                                     completed->Invoke(S_OK, controller.get());
                                 });
        Runtime::get().record(json{{"call", "CreateCoreWebView2Controller"},
                                   {"parent_is_window", ::IsWindow(parent) != FALSE}});
        return result;
    }
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) override {
        // Logged before the null check, so a refused call shows too. The reason is not in this
        // entry but appears with the response's outcome.
        Runtime::get().record(json{
            {"call", "CreateWebResourceResponse"}, {"status", status}, {"headers", utf8(headers)}});
        if (response == nullptr) {
            return E_POINTER;
        }
        *response = new Response(content, status, utf8(reason), utf8(headers));
        // A new object starts with a count of 1 and that one goes to the caller, so there is no
        // AddRef here.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
        return give_text(Runtime::get().browser_version(), version);
    }
    HRESULT STDMETHODCALLTYPE
    add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler* handler,
                                   EventRegistrationToken* token) override {
        return m_new_version.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE
    remove_NewBrowserVersionAvailable(EventRegistrationToken token) override {
        return m_new_version.remove(token);
    }

private:
    // Handlers are kept and logged, but no scripted event fires them.
    Handlers<ICoreWebView2NewBrowserVersionAvailableEventHandler> m_new_version{
        "NewBrowserVersionAvailable"};
};

#pragma GCC diagnostic pop

void View::fire_resource_request(const json& event, const std::string& uri) {
    // A script that leaves both out describes a document's own request, which filters without
    // source kinds can cover.
    const auto context =
        named(event, "context", resource_contexts, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
    const auto source = named(event, "source_kind", source_kinds,
                              COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
    // The runtime raises the event only for a request that a filter covers.
    bool covered = false;
    for (const auto& filter : m_filters) {
        covered = covered || (matches(filter.uri, uri) &&
                              (filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ||
                               filter.context == context) &&
                              (filter.sources & source) != 0);
    }
    json fired{{"fired", "WebResourceRequested"},
               {"uri", uri},
               {"context", name_of(context, resource_contexts)},
               {"source_kind", name_of(source, source_kinds)}};
    // No handler runs for an uncovered request. The mark in the log tells a missing filter from an
    // event that was not played.
    if (!covered) {
        fired["filtered_out"] = true;
        Runtime::get().note(fired);
        return;
    }
    Runtime::get().note(fired);
    auto args = make<ResourceRequestedArgs>(make<Request>(uri, text_of(event, "method", "GET")),
                                            context, source);
    m_WebResourceRequested.fire(static_cast<ICoreWebView2*>(this), args.get());
    // The captured Ref keeps the arguments alive until the last deferral completes, which may be
    // long after this method has returned. Without a deferral the outcome is recorded right here.
    args->handled([args] { Runtime::get().record(args->outcome()); });
}

// The web views whose browser process is watched, by the timer that watches it.
std::map<UINT_PTR, Ref<View>>& browser_watches() {
    // Allocated once and never freed, so no view is released during static destruction at the end
    // of the program.
    static auto* watches = new std::map<UINT_PTR, Ref<View>>();
    return *watches;
}

HRESULT View::get_BrowserProcessId(UINT32* value) {
    // Also keeps a second process from being started: when the first one ends the web view is
    // closed, so this check fails although m_browser is null again.
    const HRESULT called = call(json{{"call", "get_BrowserProcessId"}});
    if (FAILED(called) || value == nullptr) {
        return FAILED(called) ? called : E_POINTER;
    }
    // One process for each view, started on the first request; later calls return the same id.
    if (m_browser == nullptr) {
        // A job that ends the process with the program, should the program end first.
        static const HANDLE job = [] {
            // The views share one job. Its handle is deliberately left open: closing the last
            // handle ends the processes in it, and the system does that when the program exits.
            const HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            ::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits,
                                      sizeof limits);
            return made;
        }();
        // A writable array, since CreateProcessW may modify its command line.
        wchar_t command[] = L"C:\\windows\\system32\\notepad.exe";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        // The first thread is never resumed, so the process exists and has an id but runs none of
        // its own code until someone ends it.
        if (::CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                             nullptr, &startup, &started) == FALSE) {
            Runtime::get().note(json{{"script_error", "cannot start a browser process"}});
            return E_FAIL;
        }
        ::AssignProcessToJobObject(job, started.hProcess);
        ::CloseHandle(started.hThread);
        // Stays open for the watch. An open handle also keeps the system from giving the id to
        // another process.
        m_browser = started.hProcess;
        // Without a window the system chooses the timer's id, and the callback runs from this
        // thread's message loop about every 50 ms. A thread that does not pump messages would not
        // notice the end of the process.
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &View::watch_browser);
        // The watch has a reference of its own, so the view lasts as long as the process even if
        // the program releases everything.
        browser_watches()[timer] = Ref<View>::retain(this);
        Runtime::get().note(json{{"browser_process", "started"}});
    }
    *value = ::GetProcessId(m_browser);
    return S_OK;
}

void CALLBACK View::watch_browser(HWND /*window*/, UINT /*message*/, UINT_PTR timer,
                                  DWORD /*time*/) {
    const auto found = browser_watches().find(timer);
    // A tick without an entry has no view to look after and only stops its timer.
    if (found == browser_watches().end()) {
        ::KillTimer(nullptr, timer);
        return;
    }
    // A copy, not a reference into the map: erasing the entry below may drop the last other
    // reference, and the view is needed until the end of this function.
    const Ref<View> view = found->second;
    // A wait of 0 ms only asks whether the process has ended and does not block the message loop.
    // If it has not, the next tick asks again.
    if (::WaitForSingleObject(view->m_browser, 0) != WAIT_OBJECT_0) {
        return;
    }
    ::KillTimer(nullptr, timer);
    // Timer and entry go before the handlers are told. A handler may run a message loop of its
    // own, and a tick in there would otherwise find the ended process once more.
    browser_watches().erase(found);
    // The exit code has to be read before the handle is closed below. The member becomes null at
    // the same moment, so it never holds a closed handle.
    DWORD code = 0;
    ::GetExitCodeProcess(view->m_browser, &code);
    ::CloseHandle(std::exchange(view->m_browser, nullptr));
    Runtime::get().note(json{{"browser_process", "ended"}, {"exit_code", code}});
    view->browser_ended(COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED);
}

// Reached from the process watch and from a scripted ProcessFailed of the browser kind, whichever
// comes first.
void View::browser_ended(COREWEBVIEW2_PROCESS_FAILED_REASON reason) {
    // After Close, or after an earlier end, the program is not told again.
    if (m_closed) {
        return;
    }
    const auto kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    auto args = make<ProcessFailedArgs>(kind, reason, 1);
    Runtime::get().note(json{{"fired", "ProcessFailed"},
                             {"kind", name_of(kind, failed_kinds)},
                             {"reason", name_of(reason, failed_reasons)}});
    // The browser process took the web view with it: it is closed before anyone hears.
    m_closed = true;
    // Only the flag was set above, since close() would have dropped these handlers as well. Calls
    // that a handler makes on the web view are refused already.
    m_ProcessFailed.fire(static_cast<ICoreWebView2*>(this), args.get());
}

void View::play(const json& event, const json& started_by) {
    const std::string name = text_of(event, "event", "");
    // Where an event gives no address it gets that of the call that started the step, such as a
    // Navigate, or else the current one. Taken before the event's own source can replace m_source
    // below.
    const std::string call_uri = text_of(started_by, "uri", m_source);
    auto* self = static_cast<ICoreWebView2*>(this);
    // The whole event goes into the log, so a script that plays on after the close can be
    // recognised.
    if (m_closed) {
        Runtime::get().note(json{{"dropped", event}, {"reason", "the web view is closed"}});
        return;
    }
    // After a cancelled start the runtime goes no further with that navigation than telling
    // the program it was cancelled.
    const bool cancelled = m_cancelled && *m_cancelled == m_navigation;
    // If navigation 4 was cancelled, m_cancelled and m_navigation are both 4: these two events are
    // dropped while NavigationCompleted gets through. Once 5 starts the numbers differ and nothing
    // is held back.
    if (cancelled && (name == "SourceChanged" || name == "ContentLoading")) {
        Runtime::get().note(json{{"dropped", event}, {"reason", "the navigation was cancelled"}});
        return;
    }
    // An event of any name can bring a source. It applies before the handlers run, so get_Source
    // agrees with the event; a dropped event leaves the address alone.
    if (event.contains("source") && event["source"].is_string()) {
        m_source = event["source"].get<std::string>();
    }
    if (name == "NavigationStarting") {
        const std::string uri = text_of(event, "uri", call_uri);
        // Counts on from the last navigation unless the script gives an id; after a scripted 7 the
        // next is 8. A redirect that belongs to the same navigation therefore has to repeat its
        // id.
        m_navigation = event.value("navigation_id", m_navigation + 1);
        auto args = make<NavigationStartingArgs>(
            uri, event.value("user_initiated", false) ? TRUE : FALSE,
            event.value("is_redirected", false) ? TRUE : FALSE, m_navigation,
            named(event, "kind", navigation_kinds, COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT));
        Runtime::get().note(json{{"fired", name}, {"uri", uri}, {"navigation_id", m_navigation}});
        m_NavigationStarting.fire(self, args.get());
        // Looked at after all the handlers have run. It has to be a member because the
        // navigation's later events come in separate calls of play().
        if (args->cancelled()) {
            m_cancelled = m_navigation;
        }
    } else if (name == "FrameNavigationStarting") {
        // A frame's navigation: the document of the top frame stays as it is.
        const std::string uri = text_of(event, "uri", call_uri);
        // The id is the top frame's plus 1000, so 1003 while m_navigation is 3. The member is not
        // advanced and a cancel is not acted on, so the top frame's events go on undisturbed.
        auto args = make<NavigationStartingArgs>(
            uri, event.value("user_initiated", false) ? TRUE : FALSE,
            event.value("is_redirected", false) ? TRUE : FALSE, m_navigation + 1000,
            named(event, "kind", navigation_kinds, COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT));
        Runtime::get().note(json{{"fired", name}, {"uri", uri}});
        m_FrameNavigationStarting.fire(self, args.get());
    } else if (name == "SourceChanged") {
        // Set before the event fires, because the arguments do not carry the address.
        m_source = text_of(event, "uri", call_uri);
        auto args = make<SourceChangedArgs>(event.value("is_new_document", true) ? TRUE : FALSE);
        Runtime::get().note(json{{"fired", name}, {"uri", m_source}});
        m_SourceChanged.fire(self, args.get());
    } else if (name == "ContentLoading") {
        auto args = make<ContentLoadingArgs>(event.value("is_error_page", false) ? TRUE : FALSE,
                                             m_navigation);
        Runtime::get().note(json{{"fired", name}, {"source", m_source}});
        m_ContentLoading.fire(self, args.get());
    } else if (name == "NavigationCompleted") {
        BOOL success = event.value("is_success", true) ? TRUE : FALSE;
        auto status =
            named(event, "web_error_status", error_statuses, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
        // Follows the success flag when the script gives no code: 200 for a success, 0 for a
        // failure. A failure that has a code, 404 say, needs both fields.
        int http = event.value("http_status_code", success != FALSE ? 200 : 0);
        // A cancelled navigation ends as a failure whatever the script says: a scripted success
        // with 200 becomes operation_canceled with 0.
        if (cancelled) {
            success = FALSE;
            status = COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
            http = 0;
        }
        // Of the last navigation that started, unless the script names another.
        const UINT64 id = event.value("navigation_id", m_navigation);
        auto args = make<NavigationCompletedArgs>(success, status, id, http);
        Runtime::get().note(json{{"fired", name},
                                 {"is_success", success != FALSE},
                                 {"web_error_status", name_of(status, error_statuses)},
                                 {"http_status_code", http},
                                 {"navigation_id", id}});
        m_NavigationCompleted.fire(self, args.get());
        // From here on SourceChanged and ContentLoading get through again, even if no new
        // navigation has started.
        m_cancelled.reset();
    } else if (name == "WebMessageReceived") {
        // The key json takes any value and wins over string when both are given; with neither the
        // message is null.
        const json message = event.contains("json")     ? event["json"]
                             : event.contains("string") ? event["string"]
                                                        : json(nullptr);
        // The sender is the current address. A message from elsewhere is scripted by giving the
        // event a source.
        auto args = make<WebMessageArgs>(m_source, message);
        Runtime::get().note(json{{"fired", name}, {"source", m_source}, {"json", message}});
        m_WebMessageReceived.fire(self, args.get());
    } else if (name == "NewWindowRequested") {
        // Taken as the user's doing unless the script says otherwise, the opposite of the default
        // for navigations.
        auto args = make<NewWindowArgs>(text_of(event, "uri", call_uri),
                                        event.value("user_initiated", true) ? TRUE : FALSE,
                                        text_of(event, "name", ""));
        Runtime::get().note(json{{"fired", name}, {"uri", text_of(event, "uri", call_uri)}});
        m_NewWindowRequested.fire(self, args.get());
        args->handled([args] {
            // Worked out here and not before the deferral, so it includes what the program set up
            // to its last Complete.
            json entry = args->outcome();
            entry["call"] = "NewWindowOutcome";
            Runtime::get().record(entry);
        });
    } else if (name == "DownloadStarting") {
        // Type and path have defaults, so an address alone is enough to script a download.
        auto args = make<DownloadArgs>(
            text_of(event, "uri", call_uri),
            text_of(event, "mime_type", "application/octet-stream"),
            text_of(event, "result_file_path", "C:\\users\\Public\\Downloads\\download"));
        Runtime::get().note(json{{"fired", name}, {"uri", text_of(event, "uri", call_uri)}});
        m_DownloadStarting.fire(self, args.get());
        // Waits for open deferrals as the new window's outcome does; the program may still change
        // the path meanwhile.
        args->handled([args] {
            json entry = args->outcome();
            entry["call"] = "DownloadOutcome";
            Runtime::get().record(entry);
        });
    } else if (name == "PermissionRequested") {
        // Falls back to the page's address rather than to the starting call's, since it is the
        // page that asks.
        const std::string uri = text_of(event, "uri", m_source);
        auto args = make<PermissionArgs>(
            uri, named(event, "kind", permission_kinds, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS),
            event.value("user_initiated", true) ? TRUE : FALSE);
        Runtime::get().note(json{{"fired", name}, {"uri", uri}});
        m_PermissionRequested.fire(self, args.get());
        args->handled([args] { Runtime::get().record(args->outcome()); });
    } else if (name == "ProcessFailed") {
        const auto kind = named(event, "kind", failed_kinds,
                                COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
        const auto reason =
            named(event, "reason", failed_reasons, COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED);
        // This kind also closes the web view, so it takes the path it shares with the process
        // watch. The other kinds leave the view open and later events still play.
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
            browser_ended(reason);
            return;
        }
        auto args = make<ProcessFailedArgs>(kind, reason, event.value("exit_code", 1));
        Runtime::get().note(json{{"fired", name},
                                 {"kind", name_of(kind, failed_kinds)},
                                 {"reason", name_of(reason, failed_reasons)}});
        m_ProcessFailed.fire(self, args.get());
    } else if (name == "CompleteScripts") {
        // The scripts whose completion was held end now, in the order they were run.
        const auto held = std::exchange(m_held_scripts, {});
        Runtime::get().note(json{{"fired", name}, {"count", held.size()}});
        for (const auto& completed : held) {
            completed->Invoke(S_OK, L"0");
        }
    } else if (name == "WebResourceRequested") {
        fire_resource_request(event, text_of(event, "uri", call_uri));
    } else if (name == "WebResourceResponseReceived") {
        const std::string uri = text_of(event, "uri", call_uri);
        // Each header as a value, or a list of values for a header the response has more than
        // once, in the order given.
        HeaderList headers;
        // Headers in another form than an object are ignored, and the response then has none.
        if (event.contains("headers") && event["headers"].is_object()) {
            for (const auto& [header, value] : event["headers"].items()) {
                // A single value is wrapped into a list of one, so one loop serves both shapes:
                // "a" gives one pair, a list of "a" and "b" two pairs with the same name. A value
                // that is not a string is entered as an empty one.
                for (const auto& each : value.is_array() ? value : json::array({value})) {
                    headers.emplace_back(header, each.is_string() ? each.get<std::string>() : "");
                }
            }
        }
        const int status = event.value("status", 200);
        Runtime::get().note(json{{"fired", name}, {"uri", uri}, {"status", status}});
        // The program's filters are not consulted, unlike for WebResourceRequested, so this event
        // is fired for any address.
        auto args = make<ResponseReceivedArgs>(make<Request>(uri, text_of(event, "method", "GET")),
                                               make<ResponseView>(status, std::move(headers)));
        m_WebResourceResponseReceived.fire(self, args.get());
    } else if (name == "ContainsFullScreenElementChanged") {
        // An element of the page entered full screen (value true) or left it: it then fills
        // the web view's bounds, whatever the window does.
        m_full_screen_element = event.value("value", false) ? TRUE : FALSE;
        Runtime::get().note(
            json{{"fired", name}, {"value", m_full_screen_element != FALSE}, {"source", m_source}});
        m_ContainsFullScreenElementChanged.fire(self, static_cast<IUnknown*>(nullptr));
    } else if (name == "DOMContentLoaded" || name == "DocumentTitleChanged" ||
               name == "HistoryChanged") {
        Runtime::get().note(json{{"fired", name}});
        if (name == "DocumentTitleChanged") {
            // This event brings no data of its own, so the handlers get null for its arguments.
            m_DocumentTitleChanged.fire(self, static_cast<IUnknown*>(nullptr));
        } else if (name == "HistoryChanged") {
            m_HistoryChanged.fire(self, static_cast<IUnknown*>(nullptr));
        } else {
            Runtime::get().note(json{{"dropped", event}, {"reason", "no arguments object"}});
        }
    } else {
        // A name without a branch, a misspelt one for instance, is noted with the whole event and
        // fires nothing.
        Runtime::get().note(json{{"script_error", "unknown event"}, {"event", event}});
    }
}

std::string window_text(HWND window) {
    // Room for 511 characters and the final zero; a longer text is cut. As the buffer starts
    // zeroed, a window without text reads as empty.
    wchar_t text[512] = {};
    ::GetWindowTextW(window, text, 512);
    return utf8(text);
}

// The class tells what a control is, such as Button or Static; the dialog methods below sort
// controls by it.
std::string class_of(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return utf8(name);
}

// A button's text as it reads, without the mark of its access key.
std::string without_access_key(std::string text) {
    // "&Yes" becomes "Yes", the form in which the script names a button. The dialog log keeps the
    // mark, as it takes the text unchanged.
    std::erase(text, '&');
    return text;
}

// EnumChildWindows also visits the children of children, so controls nested in a panel are found.
// The callback is a plain function and cannot capture, so the list travels through the LPARAM.
std::vector<HWND> children_of(HWND window) {
    std::vector<HWND> children;
    ::EnumChildWindows(
        window,
        [](HWND child, LPARAM found) {
            reinterpret_cast<std::vector<HWND>*>(found)->push_back(child);
            // TRUE asks for the next window; FALSE would end the enumeration after the first.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

std::vector<HWND> Controller::owned_windows() const {
    // Takes both the question and the answer through the single LPARAM that the callback gets.
    struct Search {
        HWND owner;
        std::vector<HWND> found;
    } search{m_parent, {}};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM data) {
            auto* wanted = reinterpret_cast<Search*>(data);
            // Asks for the owner, not the parent: a dialog is a top-level window of its own and is
            // not among the children of m_parent. Only windows of the current thread are visited,
            // so this has to run on the thread that made the dialogs.
            if (::GetWindow(window, GW_OWNER) == wanted->owner && ::IsWindowVisible(window)) {
                wanted->found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void Controller::note_dialogs(const std::string& label) const {
    // Stays empty when no dialog shows, and is logged all the same, so a script can also check
    // that none is open.
    json dialogs = json::array();
    for (const HWND dialog : owned_windows()) {
        json texts = json::array();
        json buttons = json::array();
        for (const HWND child : children_of(dialog)) {
            const std::string kind = class_of(child);
            if (kind == "Button") {
                buttons.push_back(window_text(child));
            } else if (kind == "Static" && !window_text(child).empty()) {
                // Statics without text, as those that show an icon often are, would only add
                // blanks. Buttons are listed even when they have none.
                texts.push_back(window_text(child));
            }
        }
        dialogs.push_back(json{{"title", window_text(dialog)},
                               {"class", class_of(dialog)},
                               {"texts", texts},
                               {"buttons", buttons}});
    }
    // A modal dialog disables its owner while it is open, which window_enabled makes visible.
    Runtime::get().note(json{{"dialogs", dialogs},
                             {"label", label},
                             {"window", ::IsWindow(m_parent) != FALSE},
                             {"window_enabled", ::IsWindowEnabled(m_parent) != FALSE}});
}

void Controller::click_button(const std::string& text) const {
    // As a click does: the button tells its dialog it was clicked.
    for (const HWND dialog : owned_windows()) {
        for (const HWND child : children_of(dialog)) {
            // The script's text has to equal the button's in full, case included. The first match
            // ends the search, so of two dialogs with an equal button only one is clicked.
            if (class_of(child) == "Button" && without_access_key(window_text(child)) == text) {
                // Noted first because the message is handled before SendMessageW returns, and what
                // the click causes belongs after it in the log.
                Runtime::get().note(json{{"fired", "ClickButton"}, {"text", text}});
                ::SendMessageW(dialog, WM_COMMAND,
                               MAKEWPARAM(static_cast<WORD>(::GetDlgCtrlID(child)), BN_CLICKED),
                               reinterpret_cast<LPARAM>(child));
                // The click may have destroyed the dialog with its controls, so the window handles
                // collected for the loops are not used again.
                return;
            }
        }
    }
    Runtime::get().note(
        json{{"dropped", "ClickButton"}, {"text", text}, {"reason", "no such button"}});
}

void Controller::play(const json& event, const json& started_by) {
    // Events about the window, its dialogs and its menu are taken first and do not ask whether the
    // web view is closed, so they work after Close too. What no branch takes goes on to
    // View::play.
    const std::string name = text_of(event, "event", "");
    if (name == "Window") {
        // What the program did to its window, seen from inside the process.
        RECT outer{};
        // The client rectangle starts at 0,0, so its right and bottom are its width and height. A
        // window of 800 by 600 is reported as frameless if its client area is 800 by 600 too, and
        // not if that is 784 by 561.
        RECT client{};
        ::GetWindowRect(m_parent, &outer);
        ::GetClientRect(m_parent, &client);
        wchar_t title[256] = {};
        ::GetWindowTextW(m_parent, title, 256);
        MONITORINFO monitor{};
        // GetMonitorInfoW fails unless the size is filled in beforehand.
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoW(::MonitorFromWindow(m_parent, MONITOR_DEFAULTTONEAREST), &monitor);
        // WS_CAPTION consists of two bits, one of them the plain border, so the test below
        // compares with the whole mask: a border alone does not count as a caption.
        const LONG_PTR style = ::GetWindowLongPtrW(m_parent, GWL_STYLE);
        // For menu a window of the system's menu class is looked up on the whole desktop, not only
        // in this process; with none found IsWindowVisible gets null and answers FALSE.
        Runtime::get().note(json{
            {"window", ::IsWindow(m_parent) != FALSE},
            {"title", utf8(title)},
            {"visible", ::IsWindowVisible(m_parent) != FALSE},
            {"minimized", ::IsIconic(m_parent) != FALSE},
            {"maximized", ::IsZoomed(m_parent) != FALSE},
            {"frameless",
             outer.right - outer.left == client.right && outer.bottom - outer.top == client.bottom},
            // A pop-up without a frame or caption over the whole of its monitor.
            {"fullscreen", ::EqualRect(&outer, &monitor.rcMonitor) != FALSE &&
                               (style & WS_POPUP) != 0 && (style & WS_CAPTION) != WS_CAPTION &&
                               (style & WS_THICKFRAME) == 0},
            {"outer", {outer.left, outer.top, outer.right, outer.bottom}},
            {"menu", ::IsWindowVisible(::FindWindowW(L"#32768", nullptr)) != FALSE},
            {"shadow_colour",
             {GetRValue(::GetSysColor(COLOR_3DSHADOW)), GetGValue(::GetSysColor(COLOR_3DSHADOW)),
              GetBValue(::GetSysColor(COLOR_3DSHADOW))}},
            {"label", text_of(event, "label", "")},
        });
        return;
    }
    if (name == "Dialogs") {
        note_dialogs(text_of(event, "label", ""));
        return;
    }
    if (name == "ClickButton") {
        click_button(text_of(event, "text", ""));
        return;
    }
    // What the user or the system does to the window.
    if (name == "MoveWindow") {
        // Only the position changes: the flags keep size, stacking order and activation as they
        // are. A coordinate that is left out counts as 0.
        Runtime::get().note(json{{"fired", name}});
        ::SetWindowPos(m_parent, nullptr, event.value("x", 0), event.value("y", 0), 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // The message is posted, not sent, so play() has returned before the program handles it and
    // perhaps destroys the window.
    if (name == "CloseWindow") {
        // As the system's close button, the window menu's Close and Alt+F4 ask.
        Runtime::get().note(json{{"fired", name}});
        ::PostMessageW(m_parent, WM_CLOSE, 0, 0);
        return;
    }
    if (name == "RestoreWindow") {
        Runtime::get().note(json{{"fired", name}});
        ::ShowWindow(m_parent, SW_RESTORE);
        return;
    }
    if (name == "EndSession") {
        // As the system asks every top-level window before a logoff, then tells it.
        const LRESULT allowed = ::SendMessageW(m_parent, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
        // Both messages are sent and so are handled before the entry after them is noted. The
        // answer is logged and does not decide whether the second message follows.
        Runtime::get().note(json{{"fired", name}, {"query_answer", allowed}});
        ::SendMessageW(m_parent, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        Runtime::get().note(json{{"fired", "EndSession"}, {"ended", true}});
        return;
    }
    if (name == "EndMenu") {
        // Ends the menu of the calling thread; ended reports whether the call succeeded.
        Runtime::get().note(json{{"fired", name}, {"ended", ::EndMenu() != FALSE}});
        return;
    }
    if (name == "AcceleratorKeyPressed") {
        // Unlike the window events above, a key press needs an open web view, as its handlers are
        // gone after Close.
        if (m_view->closed()) {
            Runtime::get().note(json{{"dropped", event}, {"reason", "the web view is closed"}});
            return;
        }
        auto args = make<AcceleratorArgs>(
            named(event, "kind", key_event_kinds, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN),
            event.value("virtual_key", 0u), event.value("lparam", 0));
        Runtime::get().note(json{{"fired", name},
                                 {"virtual_key", event.value("virtual_key", 0u)},
                                 {"modifiers", event.value("modifiers", json::array())}});
        // The modifier keys are held, as the thread's keyboard state says, while the handlers
        // run.
        BYTE keys[256] = {};
        ::GetKeyboardState(keys);
        BYTE held[256];
        // The first table stays untouched so that it can be put back; the modifiers are entered in
        // the copy.
        std::copy(std::begin(keys), std::end(keys), std::begin(held));
        for (const auto& modifier : event.value("modifiers", json::array())) {
            const std::string which = modifier.is_string() ? modifier.get<std::string>() : "";
            const int key = which == "control" ? VK_CONTROL
                            : which == "alt"   ? VK_MENU
                            : which == "shift" ? VK_SHIFT
                                               : 0;
            // No key has the code 0, so it can stand for an unknown word. That word is noted and
            // skipped, and the event still fires with the others.
            if (key == 0) {
                Runtime::get().note(json{{"script_error", "unknown modifier"}, {"event", event}});
                continue;
            }
            // The high bit marks a key as down in this table, which is what GetKeyState reads on
            // this thread.
            held[key] = 0x80;
        }
        ::SetKeyboardState(held);
        // The handlers run before this returns, so the changed keyboard state lasts just for them.
        // If it were not put back afterwards, the modifiers would still seem held for later input.
        m_AcceleratorKeyPressed.fire(static_cast<ICoreWebView2Controller*>(this), args.get());
        ::SetKeyboardState(keys);
        // There is no deferral for a key press, so the answer is final as soon as the handlers
        // have returned.
        Runtime::get().record(json{{"call", "AcceleratorOutcome"},
                                   {"handled", args->handled()},
                                   {"browser_key", args->browser_key()}});
        return;
    }
    m_view->play(event, started_by);
}

} // namespace

// The way in for other sources, since the classes above are in an unnamed namespace. The new
// object's first reference passes to the Ref, typed on the interface because callers cannot name
// the class.
Ref<ICoreWebView2Environment> make_environment() {
    return Ref<ICoreWebView2Environment>(new Environment());
}

} // namespace stand_in
