#include "src/server_bootstrap.h"

#include "lib/fatal/fatal.h"
#include "src/platform/environment.h"
#include "src/platform/launcher.h"
#include "src/platform/net.h"
#include "src/platform/process.h"

namespace tarnwick {

ServerPort parse_server_port(std::optional<std::string_view> value) {
    if (!value) {
        return default_server_port;
    }
    std::string_view digits = *value;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return default_server_port;
    }
    std::uint32_t port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return default_server_port;
        }
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked at every digit, so that a long run of leading zeros is fine and a long
        // number cannot overflow.
        if (port > 65535) {
            return default_server_port;
        }
    }
    return static_cast<ServerPort>(port);
}

ServerPort read_server_port() {
    const auto value = platform::environment_variable(server_port_variable);
    return parse_server_port(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

bool probe_server(ServerPort port) {
    return platform::connect_to_loopback(port);
}

void run_launcher() {
    const auto launcher = platform::server_launcher();
    const auto folders = platform::launcher_search_folders();
    if (const auto program = platform::find_program(launcher.program, folders)) {
        platform::run_and_wait(*program, launcher.arguments);
    }
}

bool wait_for_server(ServerPort port, ServerWaitServices services) {
    if (services.probe(port)) {
        return true;
    }
    services.launch();
    // The deadline is taken only now, so that a slow launcher (a system still booting) does
    // not eat into the time the server gets to open its port.
    const auto deadline = services.clock.now() + server_start_wait;
    while (!services.probe(port) && services.clock.now() < deadline) {
        services.clock.sleep_for(server_probe_interval);
    }
    return services.probe(port);
}

void ensure_server(ServerPort port) {
    const bool answered = wait_for_server(port, {
                                                    .clock = platform::system_clock(),
                                                    .probe = probe_server,
                                                    .launch = run_launcher,
                                                });
    if (!answered) {
        fatal::stop(server_did_not_start_message);
    }
}

} // namespace tarnwick
