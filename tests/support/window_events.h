#pragma once

#include <variant>
#include <vector>

namespace test_support {

// The events of one kind among the recorded ones (alternatives of one variant, such as
// shell::WindowEvent), in the order they were reported:
//
//     const auto moves = events<shell::window_event::Moved>(recorded);
template <typename Event, typename... Kinds>
std::vector<Event> events(const std::vector<std::variant<Kinds...>>& recorded) {
    std::vector<Event> found;
    for (const auto& event : recorded) {
        if (const auto* wanted = std::get_if<Event>(&event)) {
            found.push_back(*wanted);
        }
    }
    return found;
}

} // namespace test_support
