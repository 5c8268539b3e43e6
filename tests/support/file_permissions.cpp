/*
 * Reads the calling thread's capability sets, clears three bits in the effective set and writes
 * the result back.
 */
#include "tests/support/file_permissions.h"

#include <array>
#include <cstdlib>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarnwick::testing {

void obey_file_permissions() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, 2> data{};
    if (::syscall(SYS_capget, &header, data.data()) != 0) {
        std::_Exit(3);
    }
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        // Version 3 splits each set into two 32-bit words; these capabilities are numbered below
        // 32, so all are in data[0].
        data[0].effective &= ~(1U << capability);
    }
    if (::syscall(SYS_capset, &header, data.data()) != 0) {
        std::_Exit(3);
    }
}

} // namespace tarnwick::testing
