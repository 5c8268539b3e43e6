#pragma once

// The commands pages send the shell: their registry, the shell's own window commands, and the
// judgement of every request against the access table before a command runs.

#include "shell/access/access_table.h"
#include "shell/core/backend.h"
#include "shell/core/result.h"

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class App;
class Window;

// Carries out a page command for the window whose page sent it, once the access table has
// granted it, and settles the page's promise through the reply exactly once.
using PageCommandHandler = std::function<void(App&, const Window&, PageReply)>;

struct PageCommand {
    std::string name; // snake case, without the plugin's prefix: "save_window_state"
    PageCommandHandler run;
};

// The full name pages send a plugin's command under: "plugin:" + the plugin's name + "|" +
// the command's name, such as "plugin:window-state|save_window_state".
std::string page_command_name(std::string_view plugin, std::string_view command);

// The namespace of the shell's own window commands, and those commands: close, minimize,
// start_dragging and toggle_maximize.
inline constexpr std::string_view window_namespace = "window";
std::vector<PageCommand> window_page_commands();

// Makes the access table when a page first sends a command (see AppConfig::compile_access).
using CompileAccess = std::function<std::expected<AccessTable, AccessTableError>()>;

// Every command pages can reach, and the table that says which page may reach which.
class PageCommands {
public:
    PageCommands(AccessTable access, CompileAccess compile_access)
        : m_access(std::move(access)), m_compile_access(std::move(compile_access)) {}

    // Takes the commands under the owner's namespace; fails when a full name is taken twice.
    Result<void> add(std::string_view owner, std::vector<PageCommand> commands);

    // Judges the request of a page of the window (of the shell's own origin or not) and runs the
    // command it names, or refuses it through the reply with the reason.
    void handle(App& app, const Window& window, const PageRequest& request,
                const PageOrigin& origin, PageReply reply);

private:
    // Makes the table from m_compile_access the first time; afterwards why that failed.
    std::optional<std::string> access_failure();

    AccessTable m_access;
    CompileAccess m_compile_access;
    // Why the access table could not be made from m_compile_access, once it was tried.
    std::optional<std::string> m_access_failure;
    std::map<std::string, PageCommandHandler, std::less<>> m_commands;
};

} // namespace shell
