#pragma once

// The user's GTK theme, loaded once WebKit's processes are starting rather than before.
//
// GTK parses its theme when its settings are first made, which the first widget does: in the
// program's start that is the first web view, before WebKit starts its processes, and the
// default theme takes some 20 ms. So the settings are made first with an empty theme of the
// backend's own, and the user's theme is loaded after the first page has started loading, while
// WebKit's processes start, and before any window or dialog is shown.

namespace shell::gtk {

class DeferredTheme {
public:
    // Makes GTK's settings of the default display, which must be open, with the empty theme.
    // Nothing is put off when the settings may exist already (a second backend of the process)
    // or when the user chose a theme with GTK_THEME, which GTK then has from the start.
    static DeferredTheme begin();

    DeferredTheme() = default;
    DeferredTheme(DeferredTheme&& other) noexcept;
    DeferredTheme& operator=(DeferredTheme&&) = delete;
    DeferredTheme(const DeferredTheme&) = delete;
    DeferredTheme& operator=(const DeferredTheme&) = delete;
    // Loads the user's theme if that is still to do: GTK's settings outlive the backend.
    ~DeferredTheme();

    // Loads the user's theme, the first time only. Call it before anything is shown.
    void load();

private:
    explicit DeferredTheme(bool pending) : m_pending(pending) {}

    bool m_pending = false;
};

} // namespace shell::gtk
