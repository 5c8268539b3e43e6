// Shows the missing-runtime dialog of shell/win32 and prints "closed" once the user has closed
// it (tests/windows/webview_runtime_wine_test.py).

#include "shell/win32/webview_runtime.h"

#include <cstdio>

int main() {
    shell::win32::show_missing_webview_runtime_dialog();
    std::printf("closed\n");
    return 0;
}
