#include "shell/gtk/icon.h"

#include "shell/core/icon.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace shell::gtk {

namespace {

// The window's icon: the program's pixels used where they lie when the picture is at most
// 256 × 256, else a copy of at most 256 × 256 in its place: the icon's own smaller copy where it
// is that large (pick_picture), else the picture scaled down. GDK puts an X window's icons into one
// property of at most 262144 values and silently drops every icon from the first one that does
// not fit; a 512 × 512 picture (262146 values) does not, and task bars would show no icon at
// all. The larger picture is not handed to GTK beside its copy either: GDK also draws the
// window's old-style icon (WM_HINTS) from the largest icon it has, reading every pixel of it
// and sending the X server a copy, which costs the program a megabyte of memory for an icon
// that task bars do not read.
constexpr int largest_property_icon = 256;

Result<ObjectHandle<GdkPixbuf>> wrap_pixels(const Icon& icon) {
    ObjectHandle<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(
        icon.rgba().data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width()),
        static_cast<int>(icon.height()), static_cast<int>(icon.width()) * 4, nullptr, nullptr));
    if (!pixbuf) {
        return fail("the system refused the window icon");
    }
    return pixbuf;
}

} // namespace

Result<ObjectHandle<GdkPixbuf>> make_icon(const Icon& icon) {
    const Icon picture = pick_picture(icon, largest_property_icon);
    if (picture.width() > INT_MAX / 4 || picture.height() > INT_MAX / 4) {
        return fail("the system refused the window icon: it is too large");
    }
    const int width = static_cast<int>(picture.width());
    const int height = static_cast<int>(picture.height());
    if (width <= largest_property_icon && height <= largest_property_icon) {
        return wrap_pixels(picture);
    }
    const auto original = SHELL_TRY(wrap_pixels(picture));
    const double shrink =
        static_cast<double>(largest_property_icon) / static_cast<double>(std::max(width, height));
    ObjectHandle<GdkPixbuf> smaller(gdk_pixbuf_scale_simple(
        original.get(), std::max(1, static_cast<int>(std::lround(width * shrink))),
        std::max(1, static_cast<int>(std::lround(height * shrink))), GDK_INTERP_BILINEAR));
    if (!smaller) {
        return fail("the system refused the window icon");
    }
    return smaller;
}

} // namespace shell::gtk
