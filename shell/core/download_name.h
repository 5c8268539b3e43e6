#pragma once

// Where a download is saved. The name a server suggests for it is outside input: it may hold
// folder parts ("../../.bashrc"), control characters or nothing at all, and a file of that name
// may already be the user's. A download therefore gets a plain file name of its own inside the
// download folder, one that names no file there yet, and is written under a temporary name
// beside it that is moved into place, without replacing anything, only once it is complete.

#include "shell/core/result.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace shell::download {

// The name a download gets when its suggestion leaves nothing usable.
inline constexpr std::string_view fallback_name = "download";

// The longest name, in bytes, that safe_file_name gives: room is left below the 255 bytes most
// file systems allow for the " (n)" of a unique name and the temporary name's ending.
inline constexpr std::size_t longest_name = 200;

// What a temporary name ends with.
inline constexpr std::string_view temporary_ending = ".part";

// The suggested name reduced to a plain file name: only what follows its last "/" or "\",
// ill-formed UTF-8 read as U+FFFD, every control character and every character some system
// refuses in a file name (< > : " | ? *) replaced by "_", spaces and dots trimmed from both ends
// (a leading dot would hide the file, a trailing one is dropped by some systems), a name some
// system keeps for a device (CON, NUL, COM1 and the like) given a leading "_", and a name longer
// than longest_name cut at a character boundary, its extension kept. What is left of ".", ".."
// or a name of nothing is fallback_name.
std::string safe_file_name(std::string_view suggested);

// The name with " (n)" before its extension: "report (1).csv", "notes (2)" for "notes". The
// extension is what follows the last dot that is not the name's first character.
std::string numbered_name(std::string_view name, unsigned number);

// A path from UTF-8 text, and a path as UTF-8 text, the same on every system (a plain string
// would be read in the system's code page on some).
std::filesystem::path utf8_path(std::string_view text);
std::string utf8_text(const std::filesystem::path& path);

// Whether a file (of any kind) is at the path. The download folder's, through this seam.
using Exists = std::function<bool(const std::filesystem::path&)>;

// Whether something is at the path in the real file system (a broken link counts).
bool exists_on_disk(const std::filesystem::path& path);

// Makes the folder and its missing parents; succeeds when it is there already.
Result<void> make_folder(const std::filesystem::path& folder);

// Removes the file at the path, when there is one; a failure leaves it.
void remove_file(const std::filesystem::path& path);

// Where a download is written and where it ends up.
struct DownloadPlan {
    std::filesystem::path temporary;   // written while the download runs
    std::filesystem::path destination; // the name it gets when complete
    std::string name;                  // the safe name the destination's name is made from
    unsigned number = 0;               // the destination's number; 0 for the name itself
};

// The plan for a suggested name in the folder: the first of the safe name, then its numbered
// names from (1), for which neither the name nor its temporary name exists. Fails only when
// thousands of names are taken.
Result<DownloadPlan> plan_download(const std::filesystem::path& folder, std::string_view suggested,
                                   const Exists& exists);

// Moves a complete download's temporary file to its destination without replacing anything:
// when a file of the destination's name has appeared meanwhile, the next free numbered name is
// taken. Returns the path the file ended up at; on failure the temporary file is left for the
// caller to remove.
Result<std::filesystem::path> move_into_place(const DownloadPlan& plan);

} // namespace shell::download
