#include "src/platform/thread.h"

#include "src/platform/win32/handle.h"
#include "src/platform/win32/text.h"

#include <windows.h>

namespace tarnwick::platform {
namespace {

struct ThreadStart {
    std::wstring name;
    std::function<void()> work;
};

DWORD WINAPI thread_main(void* argument) {
    auto* start = static_cast<ThreadStart*>(argument);
    // The name helps in debuggers; SetThreadDescription exists from Windows 10 1607 on, so it is
    // looked up rather than imported.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    if (const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll"); kernel != nullptr) {
        // Through void(*)() so that the compiler sees a deliberate change of function type.
        const auto any =
            reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "SetThreadDescription"));
        if (any != nullptr) {
            reinterpret_cast<SetDescription>(any)(::GetCurrentThread(), start->name.c_str());
        }
    }
    start->work();
    return 0;
}

} // namespace

shell::Result<void> run_on_thread(std::size_t stack_size, std::string_view name,
                                  std::function<void()> work) {
    ThreadStart start{win32::widen(name), std::move(work)};
    // The size is the thread's reserve, as the executable's own stack reserve is; without the
    // flag it would only be the first commit.
    const win32::Handle thread(::CreateThread(nullptr, stack_size, thread_main, &start,
                                              STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread) {
        return shell::fail(win32::system_error_text(::GetLastError()));
    }
    ::WaitForSingleObject(thread.get(), INFINITE);
    return {};
}

} // namespace tarnwick::platform
