#include "src/access_table.h"

namespace tarnwick {

std::expected<shell::AccessTable, shell::AccessTableError> build_access_table() {
    return shell::compile_access_table(access_table_description());
}

} // namespace tarnwick
