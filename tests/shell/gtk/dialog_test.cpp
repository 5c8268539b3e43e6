// The backend's own dialogs as the user reads them: their title, sign, buttons and text.

#include "shell/gtk/dialogs.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace shell::gtk {
namespace {

// The texts of the visible labels of a message dialog's message area, in order.
std::vector<GtkLabel*> visible_labels(GtkWidget* dialog) {
    std::vector<GtkLabel*> labels;
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* it = children; it != nullptr; it = it->next) {
        auto* widget = static_cast<GtkWidget*>(it->data);
        if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget)) {
            labels.push_back(GTK_LABEL(widget));
        }
    }
    g_list_free(children);
    return labels;
}

TEST(RuntimeMissingDialog, SaysWhatIsMissingWhereToGetItAndWhyItMayBeMissing) {
    if (!gtk_init_check(nullptr, nullptr)) {
        GTEST_SKIP() << "GTK cannot open a display here (DISPLAY="
                     << (g_getenv("DISPLAY") != nullptr ? g_getenv("DISPLAY") : "unset")
                     << "); run the display tests under scripts/with-display.sh";
    }
    const auto dialog = make_runtime_missing_dialog();
    ASSERT_TRUE(dialog);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog.get())), "Error");
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog.get())));
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(dialog.get(), "message-type", &type, nullptr);
    EXPECT_EQ(type, GTK_MESSAGE_ERROR);
    GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_OK);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(gtk_widget_has_focus(ok) || gtk_widget_is_focus(ok)) << "Return must close it";

    const auto labels = visible_labels(dialog.get());
    ASSERT_EQ(labels.size(), 1U);
    GtkLabel* text = labels.front();
    // The text as shown, paragraph by paragraph.
    const std::string shown = gtk_label_get_text(text);
    std::vector<std::string> paragraphs;
    for (std::size_t start = 0;;) {
        const std::size_t end = shown.find("\n\n", start);
        paragraphs.push_back(shown.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    const std::vector<std::string> expected = {
        "Could not find the WebKitGTK Runtime.",
        "Make sure that it is installed, or install it from your distribution's package (on "
        "Debian: libwebkit2gtk-4.1-0).",
        "You may have it installed on another user account, but it is not available for this "
        "one.",
    };
    EXPECT_EQ(paragraphs, expected);
    // The package's name is a link to its page, which a click opens in the default browser.
    EXPECT_TRUE(gtk_label_get_use_markup(text));
    const std::string markup = gtk_label_get_label(text);
    EXPECT_NE(markup.find("<a href=\"https://packages.debian.org/bookworm/libwebkit2gtk-4.1-0\">"
                          "libwebkit2gtk-4.1-0</a>"),
              std::string::npos)
        << markup;
}

} // namespace
} // namespace shell::gtk
