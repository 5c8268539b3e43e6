/*
 * Describes one small access table for the shell's tests and checks judgements against it or
 * another table. The constants form the description at compile time, test_access_table() compiles
 * it at run time, and the two checks pass a table to judge() and compare the outcome with what the
 * test expects. When the outcome is not the expected kind, the failure carries it as text.
 */
#include "tests/shell/support/test_access_table.h"

#include <cstdio>
#include <cstdlib>
#include <variant>

namespace shell::testing {
namespace {

constexpr std::string_view windows[] = {granted_window};
// Tests pick grants by this order: index 0 is the grant for local pages, index 1 the one for
// remote pages.
constexpr GrantDescription grants[] = {
    {GrantKind::Local, "", windows, {}},
    {GrantKind::Remote, granted_pages, windows, {}},
};
constexpr CommandDescription commands[] = {
    {granted_commands[0], grants}, {granted_commands[1], grants}, {granted_commands[2], grants},
    {granted_commands[3], grants}, {granted_commands[4], grants},
};
// The array takes its size from its entries, so a sixth name in granted_commands without an entry
// here stops the build.
static_assert(std::size(commands) == granted_commands.size());
constexpr AccessTableDescription description{commands, {}};

} // namespace

const AccessTableDescription& test_access_table_description() {
    return description;
}

AccessTable test_access_table() {
    auto table = compile_access_table(description);
    if (!table) {
        std::fprintf(stderr, "the tests' access table does not compile: %s\n",
                     table.error().message().c_str());
        std::abort();
    }
    // The move takes the table out of the result, where returning *table alone would copy it.
    return std::move(*table);
}

namespace {

std::string describe(const Judgement& judgement) {
    if (const auto* refused = std::get_if<Refused>(&judgement)) {
        switch (refused->reason) {
        case RefusalReason::Denied:
            return "refused: denied";
        case RefusalReason::NotAllowed:
            return "refused: not allowed";
        case RefusalReason::NoMatchingGrant:
            return "refused: no grant covers the page and window";
        }
        return "refused";
    }
    return "allowed by " + std::to_string(std::get<Allowed>(judgement).grants.size()) + " grants";
}

} // namespace

::testing::AssertionResult allowed_by_grant(const AccessTable& table, std::string_view command,
                                            std::string_view window, const PageOrigin& origin,
                                            std::size_t grant) {
    const auto judgement = judge(table, command, window, window, origin);
    const auto* allowed = std::get_if<Allowed>(&judgement);
    // Two matching grants fail as well, with the text "allowed by 2 grants".
    if (allowed == nullptr || allowed->grants.size() != 1) {
        return ::testing::AssertionFailure() << describe(judgement);
    }
    const auto entry = table.allowed_commands.find(command);
    if (entry == table.allowed_commands.end() || grant >= entry->second.size()) {
        return ::testing::AssertionFailure()
               << "the table has no grant " << grant << " of " << command;
    }
    // Compares addresses, not contents, so an equal grant at another index fails. The judgement
    // refers into the table's own vector, which makes the subtraction below an index: entry 1
    // where 0 was expected reads "allowed by grant 1, not 0".
    if (&allowed->grants[0].get() != &entry->second[grant]) {
        return ::testing::AssertionFailure()
               << "allowed by grant " << (&allowed->grants[0].get() - entry->second.data())
               << ", not " << grant;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult refused_for(const AccessTable& table, std::string_view command,
                                       std::string_view window, const PageOrigin& origin,
                                       RefusalReason reason) {
    const auto judgement = judge(table, command, window, window, origin);
    const auto* refused = std::get_if<Refused>(&judgement);
    if (refused == nullptr || refused->reason != reason) {
        return ::testing::AssertionFailure() << describe(judgement);
    }
    return ::testing::AssertionSuccess();
}

std::string describe(const PageOrigin& origin) {
    if (const auto* remote = std::get_if<RemoteOrigin>(&origin)) {
        return remote->url;
    }
    return "the own origin";
}

} // namespace shell::testing
