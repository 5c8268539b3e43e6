#pragma once

#include "shell/core/geometry.h"
#include "shell/core/result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace shell {

// Pixels of a window icon: rows top to bottom, pixels left to right, 8-bit R, G, B, A.
class Icon {
public:
    // Fails when a dimension is 0 or the buffer does not hold exactly width × height pixels.
    // The pixels are used where they lie, without a copy: they must live as long as the
    // program (a constant of the program, as icons are).
    static Result<Icon> from_static_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                         std::uint32_t height);

    // The same picture at a smaller size, made when the program was built, which a system that
    // takes no icon as large as this one uses instead of scaling it down at run time. Fails,
    // leaving the icon as it was, as from_static_rgba does, or when the copy is not smaller in
    // both dimensions.
    Result<void> set_smaller_copy(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                  std::uint32_t height);

    std::span<const std::uint8_t> rgba() const { return m_rgba; }
    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    // The smaller copy, when the icon has one; it has none of its own.
    std::optional<Icon> smaller_copy() const;

private:
    Icon(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
        : m_rgba(rgba), m_width(width), m_height(height) {}

    std::span<const std::uint8_t> m_rgba;
    std::uint32_t m_width;
    std::uint32_t m_height;
    std::span<const std::uint8_t> m_copy_rgba;
    std::uint32_t m_copy_width = 0;
    std::uint32_t m_copy_height = 0;
};

enum class ScriptFrames { MainFrameOnly, AllFrames };

struct InitializationScript {
    std::string source;
    ScriptFrames frames = ScriptFrames::MainFrameOnly;
};

// Everything a backend needs to create a window with its web view. The defaults are the
// shell's: resizable, visible and focused, decorated, placed by the system.
struct WindowDescription {
    std::string label;
    std::string url; // an absolute, serialized URL the web view loads as a remote page
    std::string title;
    std::optional<Icon> icon;
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    bool decorated = true;
    bool resizable = true;
    bool visible = true;
    bool focused = true;
    std::vector<InitializationScript> initialization_scripts;
    // The name of the page global whose invoke(command) sends a command to the shell; it must
    // be a plain script identifier. Empty: the window's pages get no command bridge.
    std::string page_bridge_global;
    // Pages of the program's own, as HTML text, that the window shows in place of a page of its
    // address's origin, so that a window without a native frame always shows a page on which
    // the title bar the program draws into its pages works. Each is committed by the shell
    // itself as a document of that origin; nothing the network sent is in it.
    //
    // Shown from the window's first page until the page at the address commits; the address's
    // load starts as soon as this page is committed, so it must be self-contained: a resource
    // of its own still loading then would be stopped. Empty: the address is loaded at once.
    std::string waiting_page;
    // Shown, at the address that failed, when the load of a top-level page of the address's
    // origin fails; reloading it loads that address again. Empty: the web view's own error page,
    // which is no document of that origin.
    std::string unreachable_page;
};

} // namespace shell
