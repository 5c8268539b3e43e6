#pragma once

// What the real-window tests read of the processes WebKit started for this one, through /proc.

#include <string>
#include <vector>

namespace shell::gtk::testing {

// The whole file, empty when it cannot be read.
std::string read_file(const std::string& path);

// The entries of a process's environment, as it was started.
std::vector<std::string> environment_of(int pid);

// The children of this process whose name is the given one (at most 15 characters are kept).
std::vector<int> children_named(const std::string& name);

} // namespace shell::gtk::testing
