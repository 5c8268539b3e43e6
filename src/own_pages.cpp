#include "src/own_pages.h"

#include <string>

namespace tarnwick {

namespace {

// The skin variables the title bar takes its colours from, with neutral values: a dark skin,
// and a light one where the system prefers light. The page's content sits in its "app"
// element, which the title bar sizes to the space below itself.
constexpr std::string_view page_head = R"HTML(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Tarnwick</title>
<style>
:root { --bg: #15111c; --text: #e8e3f0; --line: #2e2640; --panel: #221b2e; color-scheme: dark; }
@media (prefers-color-scheme: light) {
  :root { --bg: #f6f4f9; --text: #1f1a29; --line: #d9d3e3; --panel: #e9e5f0; color-scheme: light; }
}
html, body { margin: 0; background: var(--bg); color: var(--text); font: 14px/1.5 system-ui, sans-serif; }
.app { height: 100vh; display: flex; flex-direction: column; align-items: center; justify-content: center; gap: 12px; }
.app p { margin: 0; }
button { font: inherit; color: var(--text); background: var(--panel); border: 1px solid var(--line);
         border-radius: 4px; padding: 6px 18px; cursor: pointer; }
</style></head>
)HTML";

constexpr std::string_view waiting_body = R"HTML(<body><div class="app">
<p>Waiting for the Tarnwick server&hellip;</p>
</div></body></html>
)HTML";

constexpr std::string_view unreachable_body = R"HTML(<body><div class="app">
<p>The Tarnwick server is not answering.</p>
<button id="try-again" type="button" autofocus>Try again</button>
</div>
<script>
document.getElementById("try-again").addEventListener("click", function () {
  location.reload();
});
</script></body></html>
)HTML";

constexpr std::string_view stopped_body = R"HTML(<body><div class="app">
<p>The page stopped unexpectedly.</p>
<button id="reload" type="button" autofocus>Reload</button>
</div>
<script>
document.getElementById("reload").addEventListener("click", function () {
  location.reload();
});
</script></body></html>
)HTML";

std::string page(std::string_view body) {
    return std::string(page_head) + std::string(body);
}

} // namespace

std::string_view waiting_page() {
    static const std::string text = page(waiting_body);
    return text;
}

std::string_view unreachable_page() {
    static const std::string text = page(unreachable_body);
    return text;
}

std::string_view stopped_page() {
    static const std::string text = page(stopped_body);
    return text;
}

std::string_view print_style_sheet() {
    return "@media print {\n"
           "  #tarn-titlebar { display: none !important; }\n"
           "  body { padding-top: 0 !important; }\n"
           "}\n";
}

} // namespace tarnwick
