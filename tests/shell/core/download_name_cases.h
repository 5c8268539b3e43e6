#pragma once

// Names servers suggest for downloads, and the plain file names the shell saves them under.
// The download name tests check each; the download name fuzz target starts from them.

#include <array>
#include <string>

namespace shell::download::testing {

struct NameCase {
    std::string suggested;
    std::string saved;
};

inline const std::array<NameCase, 33> name_cases = {{
    {"report.csv", "report.csv"},
    {"résumé final.pdf", "résumé final.pdf"},
    // Folder parts: only the last part is a name.
    {"../../.bashrc", "bashrc"},
    {"/etc/passwd", "passwd"},
    {"..\\..\\Windows\\evil.bat", "evil.bat"},
    {"reports/2026/q4.csv", "q4.csv"},
    {"folder/", "download"},
    // Nothing left.
    {"", "download"},
    {".", "download"},
    {"..", "download"},
    {"...", "download"},
    {"   ", "download"},
    {" . . ", "download"},
    // A name that is only an extension would be hidden.
    {".bashrc", "bashrc"},
    {"..hidden.txt", "hidden.txt"},
    // Ends some systems trim or refuse.
    {"  spaced name.pdf  ", "spaced name.pdf"},
    {"trailing.", "trailing"},
    // Control characters, and characters some system refuses in a name.
    {"line\nbreak.txt", "line_break.txt"},
    {"tab\there.txt", "tab_here.txt"},
    {"\x01\x1f", "__"},
    {"del\x7f.txt", "del_.txt"},
    {"c1\xc2\x85.txt", "c1_.txt"},
    {"a:b?c*d<e>f|g\"h.txt", "a_b_c_d_e_f_g_h.txt"},
    // Direction marks that would show "exe.txt" for a program.
    {"invoice\xe2\x80\xaetxt.exe", "invoice_txt.exe"},
    // Ill-formed UTF-8 is read as U+FFFD.
    {"\xff\xfe.txt", "\xef\xbf\xbd\xef\xbf\xbd.txt"},
    // Names some system keeps for devices.
    {"CON", "_CON"},
    {"con.txt", "_con.txt"},
    {"COM1.log", "_COM1.log"},
    {"CONSOLE.txt", "CONSOLE.txt"},
    // Very long names are cut to 200 bytes at a character boundary, a short extension kept.
    {std::string(300, 'a') + ".csv", std::string(196, 'a') + ".csv"},
    {"a." + std::string(300, 'b'), "a." + std::string(198, 'b')},
    {[] {
         std::string name;
         for (int i = 0; i < 150; ++i) {
             name += "\xc3\xa9";
         }
         return name;
     }(),
     [] {
         std::string name;
         for (int i = 0; i < 100; ++i) {
             name += "\xc3\xa9";
         }
         return name;
     }()},
    {std::string(199, 'a') + "\xc3\xa9", std::string(199, 'a')},
}};

} // namespace shell::download::testing
