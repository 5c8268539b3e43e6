#pragma once

// UTF-8 (the program's text) to and from UTF-16 (the text of the Windows API).

#include "lib/win32/text.h"

namespace tarnwick::platform::win32 {

using win32_text::narrow;
using win32_text::system_error_text;
using win32_text::widen;

} // namespace tarnwick::platform::win32
