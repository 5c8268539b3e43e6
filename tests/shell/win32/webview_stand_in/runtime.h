#pragma once

// The stand-in's one runtime per process: the call log, the script of events, and the queue on
// which the events and the completions of asynchronous calls reach the program from its own
// message loop, as the real runtime's do.

#include "tests/shell/win32/webview_stand_in/unimplemented_call.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stand_in {

using nlohmann::json;

// UTF-16 of the system and UTF-8 of the log; text that does not convert is logged with U+FFFD.
std::string utf8(const wchar_t* text);
std::wstring utf16(std::string_view text);
// A copy of the text in memory the caller frees with CoTaskMemFree.
wchar_t* task_text(std::string_view text);
std::string hresult_text(HRESULT result);

// How a scripted asynchronous call turns out.
struct Outcome {
    // Held: the completion waits until the script releases it (a CompleteScripts event).
    enum class Kind { Succeed, ReturnAtOnce, CompleteWithError, Never, Held };
    Kind kind = Kind::Succeed;
    HRESULT result = S_OK;
};

class Runtime {
public:
    static Runtime& get();

    // Writes the entry as one line of the log, with the event being delivered when the call
    // came, then plays the next step of the script if the call is the one it waits for.
    void record(json entry);
    // Writes the entry without looking at the script (what the stand-in itself did).
    void note(json entry);

    // Runs the function later, from the message loop of the thread that made the environment.
    void later(std::function<void()> run, unsigned delay_ms = 0);

    // The outcome the script gives this call of the name: the n-th of the process, whichever
    // object it is made of.
    Outcome outcome(const std::string& name);
    std::string browser_version() const;

    // The event being delivered to the program now, innermost first; empty outside events.
    std::vector<std::string>& delivering() { return m_delivering; }

    // Who plays the events of the script: set by the web view when it is made.
    using Player = std::function<void(const json& event, const json& call)>;
    void set_player(Player player) { m_player = std::move(player); }

private:
    Runtime();
    void read_script();
    void schedule();
    void run_next();
    static LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam);

    struct Item {
        std::function<void()> run;
        unsigned delay_ms = 0;
    };

    std::FILE* m_log = nullptr;
    json m_script = json::object();
    std::size_t m_next_step = 0;
    std::map<std::string, std::size_t> m_calls;
    std::vector<std::string> m_delivering;
    Player m_player;
    HWND m_queue_window = nullptr;
    std::deque<Item> m_queue;
    bool m_scheduled = false;
    bool m_waiting = false;
};

// Delivers one event: the name goes on the runtime's stack for as long as the handlers run.
class Delivering {
public:
    explicit Delivering(std::string name) {
        Runtime::get().delivering().push_back(std::move(name));
    }
    Delivering(const Delivering&) = delete;
    Delivering& operator=(const Delivering&) = delete;
    ~Delivering() { Runtime::get().delivering().pop_back(); }
};

} // namespace stand_in
