#pragma once

// The stores that the save trials write: generation G is a store of `count` records, each with
// width G, so a file read after a crash tells which save it came from and whether it is whole.

#include "src/window_state/saved_window_state.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick::testing {

inline WindowStateMap trial_store(std::uint32_t generation, std::size_t count) {
    WindowStateMap states;
    for (std::size_t index = 0; index < count; ++index) {
        const auto number = static_cast<std::int32_t>(index);
        states.emplace("window-" + std::to_string(index),
                       SavedWindowState{generation, static_cast<std::uint32_t>(index), -number,
                                        number, number * 2, -number * 2, index % 2 == 0,
                                        index % 3 != 0, index % 5 == 0, index % 7 == 0});
    }
    return states;
}

} // namespace tarnwick::testing
