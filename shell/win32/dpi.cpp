#include "shell/win32/dpi.h"

namespace shell::win32 {

DPI_AWARENESS use_per_monitor_dpi_awareness() {
    if (::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) == FALSE &&
        ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE) == FALSE) {
        // Already set (by an earlier call) or a system without either context: whatever the
        // process has stays.
        ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
    }
    return ::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext());
}

} // namespace shell::win32
