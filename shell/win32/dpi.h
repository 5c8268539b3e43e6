#pragma once

// The process's DPI awareness, which decides in which pixels the window layer works.

// windows.h first: the other Windows headers rely on what it defines.
// clang-format off
#include <windows.h>
// clang-format on

namespace shell::win32 {

// Asks the system for per-monitor DPI awareness (version 2 where the system has it, else
// version 1, else system awareness), before the first window exists: every size and position
// the window layer handles is then in physical pixels of the monitor it is on. The program's
// manifest declares no awareness, so this call is what sets it. Returns the awareness the
// process has afterwards.
DPI_AWARENESS use_per_monitor_dpi_awareness();

} // namespace shell::win32
