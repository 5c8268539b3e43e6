#pragma once

#include <cstdint>

namespace tarnwick::platform {

// Opens one IPv4 stream connection to 127.0.0.1 on the port, blocking, and closes it at once
// without sending or receiving a byte. True when the connection was established; every
// failure (no socket, refused, unreachable, anything else) is false. The socket is released
// on every path.
bool connect_to_loopback(std::uint16_t port);

} // namespace tarnwick::platform
