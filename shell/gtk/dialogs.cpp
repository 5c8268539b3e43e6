#include "shell/gtk/dialogs.h"

namespace shell::gtk {

namespace {

constexpr const char* runtime_missing_markup =
    "Could not find the WebKitGTK Runtime.\n\n"
    "Make sure that it is installed, or install it from your distribution's package "
    "(on Debian: <a href=\"https://packages.debian.org/bookworm/libwebkit2gtk-4.1-0\">"
    "libwebkit2gtk-4.1-0</a>).\n\n"
    "You may have it installed on another user account, but it is not available for this one.";

} // namespace

// A click on the link opens it in the default browser (the label's own handler).
WidgetHandle make_runtime_missing_dialog() {
    WidgetHandle dialog(gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_OK, "%s", ""));
    gtk_window_set_title(GTK_WINDOW(dialog.get()), "Error");
    gtk_window_set_position(GTK_WINDOW(dialog.get()), GTK_WIN_POS_CENTER);
    gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(dialog.get()), runtime_missing_markup);
    // GTK 3 no longer draws a message dialog's icon by its type; the error sign goes beside
    // the text, where the dialog's own image used to be.
    GtkWidget* message_area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog.get()));
    if (GtkWidget* row = gtk_widget_get_parent(message_area); GTK_IS_BOX(row)) {
        GtkWidget* sign = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(sign, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(row), sign, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(row), sign, 0);
        gtk_widget_show(sign);
    }
    gtk_window_set_icon_name(GTK_WINDOW(dialog.get()), "dialog-error");
    gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_OK);
    // The focus starts on the button, not on the link, so Return closes the dialog.
    if (GtkWidget* ok =
            gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_OK)) {
        gtk_widget_grab_focus(ok);
    }
    return dialog;
}

void show_runtime_missing_dialog() {
    const auto dialog = make_runtime_missing_dialog();
    gtk_dialog_run(GTK_DIALOG(dialog.get()));
}

} // namespace shell::gtk
