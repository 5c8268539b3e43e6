// libFuzzer target of lib/semver. The input is one version, or two joined by a 0xFF byte (a byte
// no version holds). Beyond not crashing, it checks the properties every parse and comparison
// must keep.

#include "lib/semver/semver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check_one(const semver::Version& version) {
    // Writing a version out and parsing it again gives the same value.
    const auto again = semver::parse(version.to_string());
    if (!again || *again != version)
        std::abort();
    if (semver::compare_precedence(version, version) != 0)
        std::abort();
    // Build metadata never changes precedence.
    semver::Version without_build = version;
    without_build.build.clear();
    if (semver::compare_precedence(version, without_build) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    std::size_t const separator = input.find('\xFF');
    auto const left = semver::parse(input.substr(0, separator));
    if (left) {
        check_one(*left);
    } else if (left.error().position > input.substr(0, separator).size()) {
        std::abort();
    }
    if (separator == std::string_view::npos)
        return 0;
    auto const right = semver::parse(input.substr(separator + 1));
    if (!left || !right)
        return 0;
    check_one(*right);
    // Precedence is antisymmetric.
    auto const forward = semver::compare_precedence(*left, *right);
    auto const backward = semver::compare_precedence(*right, *left);
    if ((forward < 0) != (backward > 0) || (forward == 0) != (backward == 0))
        std::abort();
    return 0;
}
