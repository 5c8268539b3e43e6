#include "shell/win32/hung_page_dialog.h"

#include "lib/win32/text.h"
#include "shell/core/hung_page_dialog.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace shell::win32 {
namespace {

// The controls, in dialog units.
constexpr WORD icon_control = 10;
constexpr WORD message_control = 11;
constexpr WORD detail_control = 12;
// Wait is the dialog's cancel button: Escape and the dialog's own close button wait too.
constexpr WORD wait_button = IDCANCEL;
constexpr WORD reload_button = 100;

constexpr WORD button_class = 0x0080;
constexpr WORD static_class = 0x0082;

// The dialogs of this kind that show, whose keyboard the message loop hands them.
std::vector<HWND>& shown_dialogs() {
    static std::vector<HWND> dialogs;
    return dialogs;
}

// A dialog template in memory, as a resource script's DIALOGEX would compile to its older
// form: words, each item starting on a double word.
class Template {
public:
    void add_double_word(DWORD value) {
        m_words.push_back(LOWORD(value));
        m_words.push_back(HIWORD(value));
    }
    void add_word(WORD value) { m_words.push_back(value); }
    void add_text(const std::wstring& text) {
        m_words.insert(m_words.end(), text.begin(), text.end());
        m_words.push_back(0);
    }
    void align() {
        if (m_words.size() % 2 != 0) {
            m_words.push_back(0);
        }
    }
    void add_item(DWORD style, short x, short y, short width, short height, WORD id,
                  WORD class_atom, const std::wstring& text) {
        align();
        add_double_word(style | WS_CHILD | WS_VISIBLE);
        add_double_word(0);
        for (const short value : {x, y, width, height}) {
            add_word(static_cast<WORD>(value));
        }
        add_word(id);
        add_word(0xFFFF);
        add_word(class_atom);
        add_text(text);
        add_word(0); // no creation data
    }
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

private:
    std::vector<WORD> m_words;
};

std::wstring with_access_key(const char* label) {
    return L"&" + win32_text::widen(label);
}

Template dialog_template() {
    Template made;
    made.add_double_word(DS_SETFONT | DS_FIXEDSYS | DS_MODALFRAME | DS_CENTER | WS_POPUP |
                         WS_CAPTION | WS_SYSMENU);
    made.add_double_word(0);
    made.add_word(5); // items
    made.add_word(0); // x and y: DS_CENTER places it
    made.add_word(0);
    made.add_word(240); // width and height
    made.add_word(74);
    made.add_word(0); // no menu
    made.add_word(0); // the dialog class
    made.add_text(win32_text::widen(hung_page_dialog::title));
    made.add_word(8);
    made.add_text(L"MS Shell Dlg");
    made.add_item(SS_ICON, 7, 7, 21, 20, icon_control, static_class, L"");
    made.add_item(SS_LEFT | SS_NOPREFIX, 36, 8, 197, 10, message_control, static_class,
                  win32_text::widen(hung_page_dialog::message));
    made.add_item(SS_LEFT | SS_NOPREFIX, 36, 22, 197, 20, detail_control, static_class,
                  win32_text::widen(hung_page_dialog::detail));
    made.add_item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 129, 53, 50, 14, wait_button,
                  button_class, with_access_key(hung_page_dialog::wait_label));
    made.add_item(BS_PUSHBUTTON | WS_TABSTOP, 183, 53, 50, 14, reload_button, button_class,
                  with_access_key(hung_page_dialog::reload_label));
    return made;
}

} // namespace

HungPageDialog::HungPageDialog(HWND owner, Answered answered) : m_answered(std::move(answered)) {
    const Template made = dialog_template();
    // Owned by the window, so that it stays over it, but modeless: the window is not disabled.
    m_dialog =
        ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), made.get(), owner,
                                     &HungPageDialog::procedure, reinterpret_cast<LPARAM>(this));
    if (m_dialog != nullptr) {
        shown_dialogs().push_back(m_dialog);
        ::ShowWindow(m_dialog, SW_SHOW);
    }
}

HungPageDialog::~HungPageDialog() {
    if (m_dialog != nullptr) {
        ::DestroyWindow(m_dialog);
    }
}

void HungPageDialog::answer(HungPageChoice choice) {
    // The dialog goes first; the answer may then end this object.
    ::DestroyWindow(m_dialog);
    auto answered = std::move(m_answered);
    if (answered) {
        answered(choice);
    }
}

INT_PTR CALLBACK HungPageDialog::procedure(HWND dialog, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
    auto* self = reinterpret_cast<HungPageDialog*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        ::SendDlgItemMessageW(dialog, icon_control, STM_SETICON,
                              reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_WARNING)), 0);
        return TRUE; // the default button gets the focus
    case WM_COMMAND:
        if (self != nullptr && HIWORD(wparam) == BN_CLICKED &&
            (LOWORD(wparam) == wait_button || LOWORD(wparam) == reload_button)) {
            self->answer(LOWORD(wparam) == reload_button ? HungPageChoice::Reload
                                                         : HungPageChoice::Wait);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // Also when its window goes, which takes the windows it owns with it.
        std::erase(shown_dialogs(), dialog);
        if (self != nullptr) {
            self->m_dialog = nullptr;
            ::SetWindowLongPtrW(dialog, DWLP_USER, 0);
        }
        return FALSE;
    default:
        return FALSE;
    }
}

bool take_dialog_message(MSG& message) {
    // A copy: a key the dialog takes may answer it, and so end it.
    const std::vector<HWND> dialogs = shown_dialogs();
    return std::ranges::any_of(
        dialogs, [&message](HWND dialog) { return ::IsDialogMessageW(dialog, &message) != FALSE; });
}

} // namespace shell::win32
