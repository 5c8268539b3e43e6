#pragma once

// UTF-8 (the program's text) to and from UTF-16 (the text of the Windows API), and the system's
// error messages. Windows only.

#include <optional>
#include <string>
#include <string_view>

namespace win32_text {

// Ill-formed UTF-8 becomes U+FFFD, as the system converts it.
std::wstring widen(std::string_view text);

// Nothing when the text is not valid UTF-16 (a lone surrogate).
std::optional<std::string> narrow(std::wstring_view text);

// The system's message for an error code, followed by " (os error N)".
std::string system_error_text(unsigned long code);

} // namespace win32_text
