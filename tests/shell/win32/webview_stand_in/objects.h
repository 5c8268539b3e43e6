#pragma once

// The runtime's objects as the stand-in makes them: the environment the loader's entry point
// creates, and through it the controllers and web views.

#include "tests/shell/win32/webview_stand_in/com.h"

namespace stand_in {

// The environment, made with the options the program gave (logged by the entry point).
Ref<ICoreWebView2Environment> make_environment();

} // namespace stand_in
