#pragma once

// What every method the stand-in does not implement does: it records the call, with the
// interface that declares it, and answers E_NOTIMPL.

// windows.h first: the other Windows headers rely on what it defines.
// clang-format off
#include <windows.h>
#include <WebView2.h>
// clang-format on

namespace stand_in {

HRESULT unimplemented_call(const char* interface_name, const char* method);

} // namespace stand_in
