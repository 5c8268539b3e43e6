#pragma once

// An environment variable of this process set for a while, for the libraries that read it then.

#include <string>
#include <vector>

namespace shell::gtk {

// Sets the variable to the value for as long as the object lives and removes it at the end,
// unless the variable was already set when the object was made: a value the user chose stands,
// and is left as it was.
//
// Other threads may read the environment meanwhile. A variable that did not exist is added at
// the end of the environment, so removing it again only moves the end marker, and a reader on
// another thread sees either the variable or nothing, never a half-changed list. Make one while
// the process runs no other thread of its own, where possible.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const char* value);
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;
    ~EnvironmentOverride();

    // True when the object set the variable (it was not set before).
    [[nodiscard]] bool is_active() const { return m_active; }

private:
    const char* m_name;
    bool m_active = false;
};

// The variables that overrides hold now, in the order they were set. They are meant for this
// process's libraries and the helpers those start, not for the programs the desktop starts on
// the user's behalf, which get the environment the program was given.
[[nodiscard]] std::vector<std::string> overridden_variables();

} // namespace shell::gtk
