#include "src/title_bar_script.h"

#include "title_bar_script_bytes.h"

namespace tarnwick {

std::string_view title_bar_script() {
    const auto bytes = embedded::title_bar_script_bytes();
    // The embedded bytes are the file's text; a view of them as characters copies nothing.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace tarnwick
