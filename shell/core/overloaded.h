#pragma once

namespace shell {

// Makes one visitor of several lambdas, for an exhaustive std::visit over a variant: a case
// without a lambda that takes it does not compile.
//
//     std::visit(overloaded{[](const Moved& moved) { ... }, [](const auto&) {}}, event);
template <typename... Cases>
struct overloaded : Cases... {
    using Cases::operator()...;
};

} // namespace shell
