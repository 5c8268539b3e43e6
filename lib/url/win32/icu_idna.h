#pragma once

// The part of ICU's IDNA C API that lib/url uses, from the icu.dll that Windows ships from
// Windows 10 version 1903 on, loaded from the system folder when it is first needed. Systems
// without it (older ones, Wine) still parse every URL whose host is ASCII, which is all the
// program itself opens; a host that is not ASCII then fails with a clear error.
//
// The types, values and function names are ICU's own (unicode/uidna.h, stable since ICU 4.6),
// declared here because MinGW has no ICU headers.

#include <cstdint>

namespace url::detail {

struct UIDNA;
using UErrorCode = int;
inline constexpr UErrorCode U_ZERO_ERROR = 0;
inline constexpr UErrorCode U_BUFFER_OVERFLOW_ERROR = 15;
constexpr bool U_FAILURE(UErrorCode code) {
    return code > U_ZERO_ERROR;
}

struct UIDNAInfo {
    std::int16_t size;
    std::int8_t isTransitionalDifferent;
    std::int8_t reservedB3;
    std::uint32_t errors;
    std::int32_t reservedI2;
    std::int32_t reservedI3;
};
#define UIDNA_INFO_INITIALIZER                                                                     \
    { static_cast<std::int16_t>(sizeof(UIDNAInfo)), 0, 0, 0, 0, 0 }

enum : std::uint32_t {
    UIDNA_USE_STD3_RULES = 2,
    UIDNA_CHECK_BIDI = 4,
    UIDNA_CHECK_CONTEXTJ = 8,
    UIDNA_NONTRANSITIONAL_TO_ASCII = 0x10,
    UIDNA_NONTRANSITIONAL_TO_UNICODE = 0x20,
};
enum : std::uint32_t {
    UIDNA_ERROR_EMPTY_LABEL = 1,
    UIDNA_ERROR_LABEL_TOO_LONG = 2,
    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG = 4,
    UIDNA_ERROR_LEADING_HYPHEN = 8,
    UIDNA_ERROR_TRAILING_HYPHEN = 0x10,
    UIDNA_ERROR_HYPHEN_3_4 = 0x20,
    UIDNA_ERROR_LEADING_COMBINING_MARK = 0x40,
    UIDNA_ERROR_DISALLOWED = 0x80,
    UIDNA_ERROR_PUNYCODE = 0x100,
    UIDNA_ERROR_LABEL_HAS_DOT = 0x200,
    UIDNA_ERROR_INVALID_ACE_LABEL = 0x400,
    UIDNA_ERROR_BIDI = 0x800,
    UIDNA_ERROR_CONTEXTJ = 0x1000,
};

// True once icu.dll is loaded with every function below; loads it at the first call.
bool icu_idna_available();

// ICU's functions of the same names, called through icu.dll. Only after icu_idna_available().
UIDNA* uidna_openUTS46(std::uint32_t options, UErrorCode* error);
void uidna_close(UIDNA* idna);
// icu.dll's UTF-16 entry point, with the text converted from and to UTF-8.
std::int32_t uidna_nameToASCII_UTF8(const UIDNA* idna, const char* name, std::int32_t length,
                                    char* destination, std::int32_t capacity, UIDNAInfo* info,
                                    UErrorCode* error);

} // namespace url::detail
