#pragma once

// The dialog of the program's own that offers a way out of a page that stopped answering: wait
// for it, or reload it (shell/core/hung_page_dialog.h has what it says). It does not block its
// window, which can still be moved and closed while it shows, and the program takes it away
// itself once the page answers again.

#include "shell/core/page_policy.h"

#include <functional>
#include <windows.h>

namespace shell::win32 {

class HungPageDialog {
public:
    // The user's answer, given once, after the dialog has gone (it is never given when the
    // program takes the dialog away).
    using Answered = std::function<void(HungPageChoice)>;

    // Shows the dialog over its owner, the window of the page. Nothing shows when the system
    // cannot make it (shown() says so).
    HungPageDialog(HWND owner, Answered answered);
    HungPageDialog(const HungPageDialog&) = delete;
    HungPageDialog& operator=(const HungPageDialog&) = delete;
    // Takes the dialog away unanswered, if it is still there.
    ~HungPageDialog();

    bool shown() const { return m_dialog != nullptr; }

private:
    static INT_PTR CALLBACK procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
    void answer(HungPageChoice choice);

    HWND m_dialog = nullptr;
    Answered m_answered;
};

// Gives the message to the dialog it is for when it is the keyboard of a dialog of this kind
// (Tab, Enter, Escape, the access keys), as the system's own loop of a modal dialog would: true
// when the dialog took it. The program's message loop asks before it dispatches.
bool take_dialog_message(MSG& message);

} // namespace shell::win32
