#pragma once

#include "shell/core/result.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tarnwick::platform {

// Runs the work on a new thread with the given stack size and name, and waits for it to end.
// Fails with the operating system's error when the thread cannot be created.
shell::Result<void> run_on_thread(std::size_t stack_size, std::string_view name,
                                  std::function<void()> work);

} // namespace tarnwick::platform
