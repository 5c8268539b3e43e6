/*
 * Settles a loop's exit code through one optional that a request fills and a run empties, and
 * holds the asset scheme until registration closes.
 */
#include "shell/core/backend_rules.h"

#include <utility>

namespace shell {

std::optional<int> LoopExit::start() {
    if (m_code) {
        return std::exchange(m_code, std::nullopt);
    }
    m_running = true;
    return std::nullopt;
}

bool LoopExit::request(int code) {
    if (m_code) {
        return false;
    }
    m_code = code;
    return m_running;
}

int LoopExit::finish() {
    m_running = false;
    // Emptying m_code lets the next run start normally; otherwise start() would return the old
    // code at once.
    return std::exchange(m_code, std::nullopt).value_or(0);
}

Result<void> AssetSchemeRegistration::register_scheme(std::string scheme,
                                                      AssetRequestHandler handler) {
    if (m_closed) {
        return fail(too_late_message);
    }
    m_scheme = std::move(scheme);
    m_handler = std::move(handler);
    return {};
}

} // namespace shell
