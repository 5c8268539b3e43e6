/*
 * Finds the processes this one started and reads their environment, all from the text files under
 * /proc. The search by name yields process ids, which can then be passed on to read what a child
 * was started with.
 */
#include "tests/shell/gtk/child_processes.h"

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace shell::gtk::testing {

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> environment_of(int pid) {
    std::vector<std::string> entries;
    // The entries are separated by NUL bytes, not line ends.
    std::istringstream text(read_file("/proc/" + std::to_string(pid) + "/environ"));
    for (std::string entry; std::getline(text, entry, '\0');) {
        entries.push_back(entry);
    }
    return entries;
}

std::vector<int> children_named(const std::string& name) {
    std::vector<int> found;
    const auto self = std::to_string(::getpid());
    DIR* folder = ::opendir("/proc");
    if (folder == nullptr) {
        return found;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const auto stat = read_file("/proc/" + pid + "/stat");
        const auto close = stat.rfind(')');
        const auto open = stat.find('(');
        // A process that ended since the folder was read gives an empty text, so it is passed over
        // here.
        if (close == std::string::npos || open == std::string::npos) {
            continue;
        }
        // The name may itself hold parentheses, so it ends at the last one: in "42 (a) b) S 7" the
        // name is "a) b", the state S and the parent 7.
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        std::string parent;
        rest >> state >> parent;
        // The kernel cuts names to 15 characters, so "WebKitWebProcess" is compared as
        // "WebKitWebProces".
        if (parent == self && stat.substr(open + 1, close - open - 1) == name.substr(0, 15)) {
            found.push_back(std::stoi(pid));
        }
    }
    ::closedir(folder);
    return found;
}

} // namespace shell::gtk::testing
