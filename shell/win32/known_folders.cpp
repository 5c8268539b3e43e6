#include "shell/win32/known_folders.h"

// windows.h first: the other Windows headers rely on what it defines.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <cstdio>
#include <memory>
#include <string>

namespace shell::win32 {
namespace {

struct CoTaskMemFree {
    void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

} // namespace

Result<std::filesystem::path> known_folder(UserFolder kind) {
    const KNOWNFOLDERID& id =
        kind == UserFolder::Config ? FOLDERID_RoamingAppData : FOLDERID_LocalAppData;
    wchar_t* raw = nullptr;
    // The system allocates the text even when the call fails; it is freed on every path.
    const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
    const std::unique_ptr<wchar_t, CoTaskMemFree> text(raw);
    if (FAILED(result) || text == nullptr) {
        char code[16] = {};
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
        return fail(std::string("cannot resolve the ") +
                    (kind == UserFolder::Config ? "roaming" : "local") +
                    " application data folder (HRESULT " + code + ")");
    }
    return std::filesystem::path(text.get());
}

} // namespace shell::win32
