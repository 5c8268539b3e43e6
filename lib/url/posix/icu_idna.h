#pragma once

// ICU's IDNA C API, linked from the system's ICU library.

#include <unicode/uidna.h>

namespace url::detail {

constexpr bool icu_idna_available() {
    return true;
}

} // namespace url::detail
