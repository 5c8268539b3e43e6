#pragma once

#include "shell/core/backend.h"

namespace shell {

// The backend of the platform the program is built for. Every platform backend (shell/gtk,
// shell/win32) defines it, and the build links exactly one of them as the target
// shell_platform_backend, so that the program names no backend of its own.
BackendFactory platform_backend_factory();

} // namespace shell
