#pragma once

// The program's access table: which of its pages may command its window. The table is derived
// from config/capabilities/ when the program is built (tools/gen_access_table) and compiled
// into the program as a constant description.

#include "shell/access/access_table.h"

#include <expected>

namespace tarnwick {

// The constant description of the table, defined by the generated source.
const shell::AccessTableDescription& access_table_description();

// Compiles the description into the table the shell judges page commands by. Fails only when
// a pattern of the capabilities does not compile; the shell then refuses every command.
std::expected<shell::AccessTable, shell::AccessTableError> build_access_table();

} // namespace tarnwick
