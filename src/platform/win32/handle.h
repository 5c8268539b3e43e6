#pragma once

#include "lib/handle/handle.h"

#include <windows.h>

namespace tarnwick::platform::win32 {

// A kernel handle (a process, a thread, a copy of a standard handle), closed when it goes. The
// calls that give these out report failure with a null handle, never INVALID_HANDLE_VALUE.
using Handle = handle::Handle<void, ::CloseHandle>;

} // namespace tarnwick::platform::win32
