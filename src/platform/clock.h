#pragma once

#include <chrono>

namespace tarnwick::platform {

// A monotonic clock with a sleep, behind an interface so that waits can be tested without
// waiting in real time.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
    virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

// The operating system's monotonic clock.
Clock& system_clock();

} // namespace tarnwick::platform
