#pragma once

// The "Assert:" steps of the web standards the libraries follow. A standard's assert states an
// invariant that holds whenever the algorithm is called correctly; breaking it is a fault of the
// calling code, never of the input. So debug builds check it and stop the program loudly at the
// broken step, and builds with NDEBUG (release) leave the check out and do not evaluate it.
//
//     // 1. Assert: url does not have an opaque path.
//     STANDARD_ASSERT(!url.has_opaque_path());

#include <cstdio>
#include <cstdlib>
#include <source_location>

namespace standard_assert {

[[noreturn]] inline void fail(const char* condition, std::source_location where) {
    std::fprintf(stderr, "%s:%u: %s: assertion failed: %s\n", where.file_name(),
                 static_cast<unsigned>(where.line()), where.function_name(), condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace standard_assert

#ifdef NDEBUG
#define STANDARD_ASSERT(condition) static_cast<void>(0)
#else
#define STANDARD_ASSERT(condition)                                                                 \
    ((condition) ? static_cast<void>(0)                                                            \
                 : ::standard_assert::fail(#condition, std::source_location::current()))
#endif
