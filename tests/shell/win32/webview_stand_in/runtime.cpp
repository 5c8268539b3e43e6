/*
 * Logs the calls reported to it as JSON lines and answers them from a JSON script, with both files
 * named by environment variables. record() logs a call, compares it with the next script step and
 * hands a matching step's events to later(), while outcome() picks how a call ends from its name
 * and how often it was asked for. Queued work runs one item at a time, in the order queued, from
 * messages to a window owned by the thread that first called Runtime::get(). That thread must pump
 * messages, or nothing queued runs.
 */
#include "tests/shell/win32/webview_stand_in/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace stand_in {

namespace {

constexpr UINT run_queue_message = WM_APP + 1;
constexpr UINT_PTR delay_timer = 1;
constexpr const wchar_t* queue_class_name = L"TarnwickWebViewStandInQueue";

std::optional<std::wstring> environment_variable(const wchar_t* name) {
    const DWORD length = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0) {
        return std::nullopt;
    }
    // The sizing call counts the terminator and the filling call does not, so the resize drops it:
    // a four-character value gives 5, then 4.
    std::wstring value(length, L'\0');
    value.resize(::GetEnvironmentVariableW(name, value.data(), length));
    return value;
}

std::optional<HRESULT> read_hresult(const json& value) {
    if (value.is_number_integer()) {
        // Read as 64 bits first, so 2147500037 and -2147467259 both become 0x80004005.
        return static_cast<HRESULT>(value.get<std::int64_t>());
    }
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        char* end = nullptr;
        // Base 0 accepts "0x80004005" as well as decimal; trailing characters make the text
        // unreadable.
        const unsigned long number = std::strtoul(text.c_str(), &end, 0);
        if (!text.empty() && end != nullptr && *end == '\0') {
            return static_cast<HRESULT>(number);
        }
    }
    return std::nullopt;
}

} // namespace

std::string utf8(const wchar_t* text) {
    if (text == nullptr) {
        return {};
    }
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The length includes the terminator, so 1 means empty text and 0 a failed conversion.
    if (length <= 1) {
        return {};
    }
    std::string result(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
    result.pop_back();
    return result;
}

std::wstring utf16(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, result.data(), length);
    return result;
}

// The copy comes from the COM task allocator, so whoever receives it releases it with
// CoTaskMemFree. Null means the allocation failed.
wchar_t* task_text(std::string_view text) {
    const std::wstring wide = utf16(text);
    auto* copy = static_cast<wchar_t*>(::CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
    if (copy != nullptr) {
        wide.copy(copy, wide.size());
        copy[wide.size()] = L'\0';
    }
    return copy;
}

std::string hresult_text(HRESULT result) {
    char code[16] = {};
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return code;
}

HRESULT unimplemented_call(const char* interface_name, const char* method) {
    Runtime::get().record(
        json{{"call", method}, {"interface", interface_name}, {"implemented", false}});
    return E_NOTIMPL;
}

Runtime& Runtime::get() {
    // Never destroyed: it holds references to the program's objects, which must not be
    // released while the process unloads its libraries.
    static Runtime* runtime = new Runtime();
    return *runtime;
}

Runtime::Runtime() {
    // The log is opened before the script is read so that script errors can be noted in it.
    if (const auto path = environment_variable(L"TARNWICK_TEST_WEBVIEW_LOG")) {
        m_log = ::_wfopen(path->c_str(), L"ab");
    }
    read_script();

    WNDCLASSEXW registration{};
    registration.cbSize = sizeof registration;
    registration.lpfnWndProc = &Runtime::queue_procedure;
    registration.hInstance = ::GetModuleHandleW(nullptr);
    registration.lpszClassName = queue_class_name;
    ::RegisterClassExW(&registration);
    // A message-only window of the thread that made the runtime: the program's UI thread.
    m_queue_window = ::CreateWindowExW(0, queue_class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                       nullptr, registration.hInstance, nullptr);
}

void Runtime::read_script() {
    const auto path = environment_variable(L"TARNWICK_TEST_WEBVIEW_SCRIPT");
    if (!path) {
        return;
    }
    std::ifstream file(std::filesystem::path(*path), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (!file) {
        note(json{{"script_error", "cannot read the script " + utf8(path->c_str())}});
        return;
    }
    try {
        json script = json::parse(text.str());
        // A bare list is shorthand for an object holding only "steps".
        if (script.is_array()) {
            script = json{{"steps", std::move(script)}};
        }
        if (!script.is_object()) {
            throw std::runtime_error("the script is neither a list of steps nor an object");
        }
        for (const auto& step : script.value("steps", json::array())) {
            if (!step.is_object() || !step.contains("on") || !step["on"].is_string() ||
                !step.value("events", json::array()).is_array()) {
                throw std::runtime_error("a step is not {\"on\": <call>, \"events\": [...]}: " +
                                         step.dump());
            }
        }
        // Stored only once the steps have passed the checks; a script that fails them leaves
        // m_script untouched.
        m_script = std::move(script);
    } catch (const std::exception& error) {
        note(json{{"script_error", error.what()}});
    }
}

void Runtime::note(json entry) {
    if (m_log == nullptr) {
        return;
    }
    // Invalid UTF-8 is replaced because dump() would otherwise throw; the flush below keeps lines
    // already written if the process is killed.
    const std::string line = entry.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), m_log);
    std::fflush(m_log);
}

void Runtime::record(json entry) {
    if (!m_delivering.empty()) {
        entry["during"] = m_delivering.back();
    }
    note(entry);
    const json& steps = m_script.contains("steps") ? m_script["steps"] : json::array();
    // Only the step at m_next_step is considered, so steps match strictly in order. A call that
    // fits a later step is logged but consumes nothing, and one call advances at most one step.
    if (m_next_step >= steps.size()) {
        return;
    }
    const json& step = steps[m_next_step];
    const std::string uri = entry.contains("uri") && entry["uri"].is_string()
                                ? entry["uri"].get<std::string>()
                                : std::string();
    const std::string prefix = step.value("uri_prefix", std::string());
    if (step["on"] != entry["call"] ||
        (step.contains("uri") && (!entry.contains("uri") || step["uri"] != entry["uri"])) ||
        (step.contains("uri_prefix") && (!entry.contains("uri") || !uri.starts_with(prefix)))) {
        return;
    }
    ++m_next_step;
    note(json{{"step", m_next_step}, {"on", step["on"]}});
    for (const auto& event : step.value("events", json::array())) {
        const unsigned delay = event.value("after_ms", 0u);
        // The closure copies the event and the entry because it runs after this function has
        // returned. m_player is tested at delivery, so a player set in the meantime still gets the
        // event.
        later(
            [this, event, entry] {
                if (m_player) {
                    m_player(event, entry);
                } else {
                    note(json{{"dropped", event}, {"reason", "no web view"}});
                }
            },
            delay);
    }
}

Outcome Runtime::outcome(const std::string& name) {
    // Counts each request, even one without a scripted outcome. With ["never", {"returns":
    // "0x80004005"}], the first call never completes, the second returns that code at once and the
    // third gets the default. An unrecognised entry also gives the default but uses up its place.
    const std::size_t index = m_calls[name]++;
    const json outcomes = m_script.value("outcomes", json::object());
    if (!outcomes.contains(name) || !outcomes[name].is_array() || index >= outcomes[name].size()) {
        return {};
    }
    const json& chosen = outcomes[name][index];
    if (chosen == "never") {
        return {Outcome::Kind::Never, S_OK};
    }
    if (chosen == "held") {
        return {Outcome::Kind::Held, S_OK};
    }
    if (chosen.is_object() && chosen.contains("returns")) {
        return {Outcome::Kind::ReturnAtOnce, read_hresult(chosen["returns"]).value_or(E_FAIL)};
    }
    if (chosen.is_object() && chosen.contains("completes")) {
        return {Outcome::Kind::CompleteWithError,
                read_hresult(chosen["completes"]).value_or(E_FAIL)};
    }
    return {};
}

std::string Runtime::browser_version() const {
    return m_script.value("browser_version", std::string("120.0.2210.91"));
}

// Never runs the work inline, so the caller finishes first. A delay starts when the item reaches
// the front: delays of 100 and 50 ms queued together end after about 100 and 150 ms.
void Runtime::later(std::function<void()> run, unsigned delay_ms) {
    m_queue.push_back(Item{std::move(run), delay_ms});
    schedule();
}

void Runtime::schedule() {
    // m_scheduled allows one outstanding message or timer at a time; without a window, items stay
    // queued.
    if (m_scheduled || m_queue.empty() || m_queue_window == nullptr) {
        return;
    }
    m_scheduled = true;
    ::PostMessageW(m_queue_window, run_queue_message, 0, 0);
}

// One item per message, so that what the program posts in between keeps its turn.
void Runtime::run_next() {
    m_scheduled = false;
    if (m_queue.empty()) {
        return;
    }
    // A delayed item is visited twice: first to start the timer, leaving it at the front, then
    // with m_waiting set to run it. m_scheduled stays true in between, so a later() call cannot
    // post a message that would run it early.
    if (m_queue.front().delay_ms > 0 && !m_waiting) {
        m_waiting = true;
        m_scheduled = true;
        ::SetTimer(m_queue_window, delay_timer, m_queue.front().delay_ms, nullptr);
        return;
    }
    m_waiting = false;
    // Taken off the queue before it runs, since the work may call later() or pump messages and
    // re-enter this function.
    Item item = std::move(m_queue.front());
    m_queue.pop_front();
    item.run();
    schedule();
}

// Window creation sends messages here while the constructor is still running inside get(), so
// get() is called only for the queue's own message and timer.
LRESULT CALLBACK Runtime::queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == run_queue_message) {
        get().run_next();
        return 0;
    }
    // Windows timers repeat, so this one is stopped after firing once. It must be stopped before
    // run_next(), which may start the same timer for the next item.
    if (message == WM_TIMER && wparam == delay_timer) {
        ::KillTimer(window, delay_timer);
        get().run_next();
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

} // namespace stand_in
