#include "icu_idna.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <windows.h>

namespace url::detail {
namespace {

using OpenUts46 = UIDNA*(__cdecl*)(std::uint32_t, UErrorCode*);
using Close = void(__cdecl*)(UIDNA*);
using NameToAscii = std::int32_t(__cdecl*)(const UIDNA*, const wchar_t*, std::int32_t, wchar_t*,
                                           std::int32_t, UIDNAInfo*, UErrorCode*);

struct IcuFunctions {
    OpenUts46 open_uts46;
    Close close;
    NameToAscii name_to_ascii;
};

// GetProcAddress gives a generic function pointer; going through void(*)() tells the compiler
// that the change of function type is meant.
template <typename Function>
Function function_of(HMODULE module, const char* name) {
    const auto any = reinterpret_cast<void (*)()>(::GetProcAddress(module, name));
    return reinterpret_cast<Function>(any);
}

const std::optional<IcuFunctions>& icu() {
    static const std::optional<IcuFunctions> functions = []() -> std::optional<IcuFunctions> {
        // Only the system folder: a DLL of that name beside the program or in the current folder
        // is never loaded. The library stays loaded until the process ends.
        const HMODULE module = ::LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) {
            return std::nullopt;
        }
        const IcuFunctions found{
            .open_uts46 = function_of<OpenUts46>(module, "uidna_openUTS46"),
            .close = function_of<Close>(module, "uidna_close"),
            .name_to_ascii = function_of<NameToAscii>(module, "uidna_nameToASCII"),
        };
        if (found.open_uts46 == nullptr || found.close == nullptr ||
            found.name_to_ascii == nullptr) {
            return std::nullopt;
        }
        return found;
    }();
    return functions;
}

} // namespace

bool icu_idna_available() {
    return icu().has_value();
}

UIDNA* uidna_openUTS46(std::uint32_t options, UErrorCode* error) {
    return icu()->open_uts46(options, error);
}

void uidna_close(UIDNA* idna) {
    icu()->close(idna);
}

std::int32_t uidna_nameToASCII_UTF8(const UIDNA* idna, const char* name, std::int32_t length,
                                    char* destination, std::int32_t capacity, UIDNAInfo* info,
                                    UErrorCode* error) {
    // The caller passes valid UTF-8, so the conversion to UTF-16 loses nothing.
    const int wide_length =
        length == 0 ? 0 : ::MultiByteToWideChar(CP_UTF8, 0, name, length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    if (wide_length > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, name, length, wide.data(), wide_length);
    }
    std::wstring ascii(std::max<std::size_t>(wide.size() * 2, 64), L'\0');
    for (int attempt = 0;; ++attempt) {
        *error = U_ZERO_ERROR;
        const std::int32_t ascii_length =
            icu()->name_to_ascii(idna, wide.data(), wide_length, ascii.data(),
                                 static_cast<std::int32_t>(ascii.size()), info, error);
        if (*error == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            ascii.resize(static_cast<std::size_t>(ascii_length));
            continue;
        }
        if (U_FAILURE(*error)) {
            return 0;
        }
        ascii.resize(static_cast<std::size_t>(ascii_length));
        break;
    }
    // A rejected domain may come back with code points that are not ASCII: converted as well.
    const int size = ascii.empty() ? 0
                                   : ::WideCharToMultiByte(CP_UTF8, 0, ascii.data(),
                                                           static_cast<int>(ascii.size()), nullptr,
                                                           0, nullptr, nullptr);
    if (size > capacity) {
        *error = U_BUFFER_OVERFLOW_ERROR;
        return size;
    }
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, ascii.data(), static_cast<int>(ascii.size()), destination,
                              capacity, nullptr, nullptr);
    }
    return size;
}

} // namespace url::detail
