#include "shell/core/page_commands.h"

#include "lib/unicode/wtf8.h"
#include "shell/core/app.h"

#include <utility>

namespace shell {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

Result<std::string> null_reply(Result<void> result) {
    SHELL_TRY(std::move(result));
    return std::string("null");
}

} // namespace

std::string page_command_name(std::string_view plugin, std::string_view command) {
    std::string name(plugin_prefix);
    name += plugin;
    name += '|';
    name += command;
    return name;
}

std::vector<PageCommand> window_page_commands() {
    const auto simple = [](Result<void> (Window::*operation)() const) {
        return [operation](App&, const Window& window, const PageReply& reply) {
            reply(null_reply((window.*operation)()));
        };
    };
    return {
        {"close",
         [](App&, const Window& window, const PageReply& reply) {
             // The page goes with its window: settle its promise while it can still hear.
             reply(std::string("null"));
             (void)window.close();
         }},
        {"minimize", simple(&Window::minimize)},
        {"start_dragging", simple(&Window::start_dragging)},
        {"toggle_maximize", simple(&Window::toggle_maximize)},
    };
}

Result<void> PageCommands::add(std::string_view owner, std::vector<PageCommand> commands) {
    for (auto& command : commands) {
        auto name = page_command_name(owner, command.name);
        if (m_commands.contains(name)) {
            return fail("the page command " + name + " is registered twice");
        }
        m_commands.emplace(std::move(name), std::move(command.run));
    }
    return {};
}

std::optional<std::string> PageCommands::access_failure() {
    if (m_compile_access) {
        auto compiled = std::exchange(m_compile_access, nullptr)();
        if (compiled) {
            m_access = std::move(*compiled);
        } else {
            m_access_failure = compiled.error().message();
        }
    }
    return m_access_failure;
}

void PageCommands::handle(App& app, const Window& window, const PageRequest& request,
                          const PageOrigin& origin, PageReply reply) {
    // Names are compared whole. One with a NUL or a lone surrogate is no name of the table
    // however it is read, and code that reads it as a C string or as Unicode text would see
    // only part of it: it is refused before anything reads it, and the page is told the whole
    // of it, in JSON's escapes, since it cannot be shown as text.
    if (request.command.find('\0') != std::string::npos ||
        !unicode::is_well_formed_utf8(request.command)) {
        reply(fail(refusal_message(unicode::escape_as_json(request.command))));
        return;
    }
    // The program declares no commands of its own: a name outside the plugins' namespaces is
    // one the program does not know, which its own pages are told plainly.
    if (!request.command.starts_with(plugin_prefix) &&
        std::holds_alternative<LocalOrigin>(origin)) {
        reply(fail("Command " + request.command + " not found"));
        return;
    }
    if (const auto failure = access_failure()) {
        reply(fail(refusal_message(request.command) +
                   ": the access table could not be made: " + *failure));
        return;
    }
    // The window's web view carries the window's label.
    const auto judgement = judge(m_access, request.command, window.label(), window.label(), origin);
    if (std::holds_alternative<Refused>(judgement)) {
        reply(fail(refusal_message(request.command)));
        return;
    }
    const auto command = m_commands.find(request.command);
    if (command == m_commands.end()) {
        reply(fail("Command " + request.command + " not found"));
        return;
    }
    // A copy: the command may close the window, and with the last window the shell's state.
    const auto run = command->second;
    run(app, window, std::move(reply));
}

} // namespace shell
