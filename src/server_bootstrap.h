#pragma once

#include "src/platform/clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tarnwick {

// The TCP port of the local Tarnwick server.
using ServerPort = std::uint16_t;

inline constexpr ServerPort default_server_port = 7777;
inline constexpr std::string_view server_port_variable = "TARNWICK_PORT";
inline constexpr std::chrono::seconds server_start_wait{20};
inline constexpr std::chrono::milliseconds server_probe_interval{100};
inline constexpr std::string_view server_did_not_start_message =
    "the Tarnwick server didn't start in WSL (check `systemctl --user status tarnwick` there)";

// Parses a TARNWICK_PORT value: one optional "+", then one or more ASCII digits and nothing
// else (no trimming), at most 65535. Anything else, and an unset variable, gives 7777.
ServerPort parse_server_port(std::optional<std::string_view> value);

// The port from the process environment.
ServerPort read_server_port();

// One connection attempt to 127.0.0.1 on the port; true when something accepted it.
bool probe_server(ServerPort port);

// Asks the service manager once to start the server, and waits for that request to end.
// Whether the launcher could be found or started, and how it ended, is ignored.
void run_launcher();

// What the wait for the server uses, so that tests can drive it without real time or
// real processes.
struct ServerWaitServices {
    platform::Clock& clock;
    std::function<bool(ServerPort)> probe;
    std::function<void()> launch;
};

// Probes; if nothing answers, launches once, then probes every 100 ms for 20 s counted from
// the launcher's end, and once more at the end. True when the last probe made succeeded.
bool wait_for_server(ServerPort port, ServerWaitServices services);

// Returns only when the server answers; otherwise ends the process in the fatal stop.
void ensure_server(ServerPort port);

} // namespace tarnwick
