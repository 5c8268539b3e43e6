#pragma once

// What a window's web view does with the pages it is sent to, written once for every backend.
// A backend reports what its web view tells it as page events and carries out the page actions
// the policy answers with; the policy holds no handle of any platform's.
//
// What it keeps to: a window without a native frame is never left on a page where the title
// bar the program draws does not work (the engine's error pages, a page of the user's files, a
// crashed or hung page, a document the engine draws over), addresses the program does not show
// go to the system's handler for them, and a download never replaces a file of the user's.

#include "shell/core/download_name.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace shell {

enum class NavigationKind { Link, Reload, BackForward, FormSubmission, Redirect, Other };

// The frame a navigation is for. Unknown: the engine does not say (WebKitGTK's navigation
// decisions do not), and the policy decides what only a top-level document may not be at the
// response or the commit instead.
enum class Frame { Main, Sub, Unknown };

enum class LoadFailure {
    // Stopped, replaced by another load, refused by the policy or turned into a download:
    // nothing went wrong.
    Cancelled,
    // Anything else: the server did not answer, the address does not resolve, and the like.
    Failed,
};

enum class ProcessEnd {
    Crashed,
    OutOfMemory,
    Killed,
    // The engine ended it for reasons of its own, such as the view closing: nothing is lost.
    Normal,
};

enum class Permission { Notification, Fullscreen };

enum class Key { F5, R, Plus, Equals, Minus, Zero, Left, Right, Other };

struct KeyModifiers {
    bool control = false;
    bool alt = false;
    bool shift = false;
};

enum class HungPageChoice { Wait, Reload };

enum class DownloadOutcome { Finished, Failed, Cancelled };

// What a backend reports.
namespace page_event {
struct NavigationRequested {
    std::string url;
    Frame frame = Frame::Main;
    bool new_window = false; // a target=_blank link, window.open and the like
    bool user_initiated = false;
    NavigationKind kind = NavigationKind::Other;
};
struct Committed {
    // The address of the committed document's main resource, after redirects; empty when the
    // document has none.
    std::string url;
    bool has_main_resource = true;
};
// The committed document's origin turned out opaque (a sandbox without allow-same-origin), as
// its page reported.
struct OpaqueOrigin {};
struct LoadFinished {};
// Only loads of the top-level frame.
struct LoadFailed {
    std::string url;
    LoadFailure failure = LoadFailure::Failed;
    bool after_commit = false;
};
struct ResponseReceived {
    std::string url;
    bool main_frame = true;
    std::uint16_t http_status = 200;
    bool attachment = false; // Content-Disposition: attachment
    // The engine would show the response in a viewer of its own (PDF), which it draws over the
    // page's content and so over the title bar, or cannot show it at all.
    bool engine_viewer = false;
    bool can_show = true;
    // The Content-Security-Policy headers' values, joined by commas.
    std::string content_security_policy{};
};
struct DownloadStarted {
    std::uint64_t id = 0;
    std::string suggested_name;
};
struct DownloadEnded {
    std::uint64_t id = 0;
    DownloadOutcome outcome = DownloadOutcome::Finished;
};
struct ProcessGone {
    ProcessEnd end = ProcessEnd::Crashed;
};
struct CloseRequested {};
// The page ran its unload handlers and agreed to close.
struct PageAgreedToClose {};
// The session ends (a signal, the system shutting down): the window closes without asking.
struct SessionEnding {};
struct Responsiveness {
    bool responsive = true;
};
struct HungPageAnswered {
    HungPageChoice choice = HungPageChoice::Wait;
};
// The time a WakeAfter action asked for has come.
struct Woken {};
struct PermissionRequested {
    Permission permission = Permission::Notification;
};
// A key the page did not handle (a page's own handler that prevents the default handles it).
struct KeyPressed {
    Key key = Key::Other;
    KeyModifiers modifiers;
};
struct BackButton {};
struct ForwardButton {};
// The wheel turned with Control held: towards the user is zooming out.
struct ZoomWheel {
    bool towards_user = false;
};
} // namespace page_event

using PageEvent =
    std::variant<page_event::NavigationRequested, page_event::Committed, page_event::OpaqueOrigin,
                 page_event::LoadFinished, page_event::LoadFailed, page_event::ResponseReceived,
                 page_event::DownloadStarted, page_event::DownloadEnded, page_event::ProcessGone,
                 page_event::CloseRequested, page_event::PageAgreedToClose,
                 page_event::SessionEnding, page_event::Responsiveness,
                 page_event::HungPageAnswered, page_event::Woken, page_event::PermissionRequested,
                 page_event::KeyPressed, page_event::BackButton, page_event::ForwardButton,
                 page_event::ZoomWheel>;

// What a backend carries out, in the order given.
namespace page_action {
// The navigation, response or permission goes ahead.
struct Allow {};
// The navigation or permission is refused; the window stays on its page. Not an error.
struct Cancel {};
struct Load {
    std::string url;
};
// The program's page, committed by the shell as the document at the address, which replaces
// the current history entry when a load of the address failed.
struct ShowOwnPage {
    std::string html;
    std::string url;
};
// The waiting page, committed at the address like ShowOwnPage, but shown over the web view
// while the web view's load goes on, not in its place: it goes when the web view commits.
struct ShowWaitingPage {
    std::string html;
    std::string url;
};
struct Reload {};
// The system's handler for the address (the user's browser, mail program) opens it.
struct OpenExternally {
    std::string url;
};
// The response is saved as a download instead of being shown.
struct Download {};
struct SaveDownloadTo {
    std::uint64_t id = 0;
    std::filesystem::path temporary;
};
struct CancelDownload {
    std::uint64_t id = 0;
};
struct Notify {
    std::string summary;
    std::string body;
};
// Run the page's unload handlers (which may ask the user); close once it agrees.
struct AskPageToClose {};
struct Close {};
// Ask the user, in a dialog of the program's own, to wait for the page or reload it.
struct OfferHungPageDialog {};
struct DismissHungPageDialog {};
// End the page's process and load the page again.
struct EndProcessAndReload {};
// The address the page commands of the committed document are judged by; none refuses them.
struct RecordPageAddress {
    std::optional<std::string> url;
};
struct SetZoom {
    double level = 1;
};
struct GoBack {};
struct GoForward {};
// Report Woken once this much time has passed.
struct WakeAfter {
    std::chrono::milliseconds delay{0};
};
} // namespace page_action

using PageAction =
    std::variant<page_action::Allow, page_action::Cancel, page_action::Load,
                 page_action::ShowOwnPage, page_action::ShowWaitingPage, page_action::Reload,
                 page_action::OpenExternally, page_action::Download, page_action::SaveDownloadTo,
                 page_action::CancelDownload, page_action::Notify, page_action::AskPageToClose,
                 page_action::Close, page_action::OfferHungPageDialog,
                 page_action::DismissHungPageDialog, page_action::EndProcessAndReload,
                 page_action::RecordPageAddress, page_action::SetZoom, page_action::GoBack,
                 page_action::GoForward, page_action::WakeAfter>;

using PageActions = std::vector<PageAction>;

struct PagePolicySettings {
    // The window's address: an absolute URL, whose origin is the server's.
    std::string address;
    // The scheme of the shell's own origin; empty when it has none.
    std::string asset_scheme;
    // The program's pages (see WindowDescription). Empty: the window goes without that page.
    std::string waiting_page;
    // The backend can show the waiting page over the web view's load (ShowWaitingPage). The
    // address is then asked for at once, and the waiting page shown only when nothing has
    // committed after PagePolicy::waiting_page_delay. Otherwise the waiting page is the
    // window's first page, and the address's load starts once it has committed.
    bool waiting_page_over_load = false;
    std::string unreachable_page;
    // Shown when the page's process ended twice in a row, with a button that reloads it.
    std::string stopped_page;
    // Where downloads are saved; empty: downloads are refused.
    std::filesystem::path download_folder;
};

// What the policy does with the download folder's files, a seam for its tests.
struct DownloadFiles {
    download::Exists exists = download::exists_on_disk;
    // Makes the folder, and its parents, when missing.
    std::function<Result<void>(const std::filesystem::path&)> make_folder = download::make_folder;
    std::function<Result<std::filesystem::path>(const download::DownloadPlan&)> move_into_place =
        download::move_into_place;
    // Removes the file when there is one.
    std::function<void(const std::filesystem::path&)> remove = download::remove_file;
};

// The policy's sense of time, a seam for its tests.
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

class PagePolicy {
public:
    // A process that ends again within this long after the reload the policy asked for stays
    // ended: the program's stopped page is shown in its place.
    static constexpr std::chrono::seconds crash_window{30};
    // How long the page's process must not answer before the user is offered a way out.
    static constexpr std::chrono::seconds hung_page_delay{10};
    // How long the address's first load may take to commit before the waiting page is shown
    // over it, when the backend can do so: a server that answers in time is shown with no
    // page before it.
    static constexpr std::chrono::milliseconds waiting_page_delay{300};

    explicit PagePolicy(PagePolicySettings settings,
                        SteadyClock clock = std::chrono::steady_clock::now,
                        DownloadFiles files = {});

    // The window's first load: the waiting page, or the address (with the wait after which the
    // waiting page is shown over it).
    PageActions start();
    PageActions handle(const PageEvent& event);

    // The zoom levels, in order, that the zoom keys step through; 1 is where each run starts.
    static constexpr std::array<double, 13> zoom_levels = {0.5,  0.67, 0.75, 0.8, 0.9, 1, 1.1,
                                                           1.25, 1.5,  1.75, 2,   2.5, 3};
    static constexpr std::size_t normal_zoom = 5; // zoom_levels[normal_zoom] is 1

private:
    PageActions on(const page_event::NavigationRequested& event);
    PageActions on(const page_event::Committed& event);
    PageActions on(const page_event::OpaqueOrigin& event);
    PageActions on(const page_event::LoadFinished& event);
    PageActions on(const page_event::LoadFailed& event);
    PageActions on(const page_event::ResponseReceived& event);
    PageActions decide(const page_event::ResponseReceived& event) const;
    PageActions on(const page_event::DownloadStarted& event);
    PageActions on(const page_event::DownloadEnded& event);
    PageActions on(const page_event::ProcessGone& event);
    PageActions on(const page_event::CloseRequested& event);
    PageActions on(const page_event::PageAgreedToClose& event);
    PageActions on(const page_event::SessionEnding& event);
    PageActions on(const page_event::Responsiveness& event);
    PageActions on(const page_event::HungPageAnswered& event);
    PageActions on(const page_event::Woken& event);
    PageActions on(const page_event::PermissionRequested& event);
    PageActions on(const page_event::KeyPressed& event);
    PageActions on(const page_event::BackButton& event);
    PageActions on(const page_event::ForwardButton& event);
    PageActions on(const page_event::ZoomWheel& event);

    // Whether the address is of the server's origin or the shell's own.
    bool is_shown_origin(const std::string& url) const;
    PageActions load_address();
    PageActions zoom_by(int steps);
    // The wake for the earliest of the policy's waits; nothing when nothing waits.
    PageActions next_wake() const;

    PagePolicySettings m_settings;
    SteadyClock m_clock;
    DownloadFiles m_files;

    // Showing the waiting page, whose commit (or end) starts the address's own load.
    bool m_waiting = false;
    // The address's first load was asked for at once and has not committed yet.
    bool m_first_load_pending = false;
    // When the waiting page is shown over the first load, unless the load commits before.
    std::optional<std::chrono::steady_clock::time_point> m_waiting_page_due;
    // The unreachable page is on its way: when its load fails too, nothing is tried again, so
    // that a failure never turns into a loop of loads.
    bool m_showing_unreachable = false;
    // The committed document's address; none when it has no main resource or an opaque origin.
    std::optional<std::string> m_page_address;
    // The last committed document's address, whatever its origin.
    std::string m_last_commit;
    // The address of the last committed document the window may stay on.
    std::string m_last_kept;
    // A failed load the policy left to the engine: the engine's error page commits next.
    bool m_engine_page_next = false;
    // The top-level response that commits next gives its document an opaque origin.
    bool m_opaque_next = false;
    // When the policy last reloaded a page whose process had ended.
    std::optional<std::chrono::steady_clock::time_point> m_crash_reload;
    // Since when the page's process has not answered; none while it answers.
    std::optional<std::chrono::steady_clock::time_point> m_unresponsive_since;
    bool m_hung_dialog_shown = false;
    // The page's process is gone and nothing has committed since.
    bool m_process_gone = false;
    std::size_t m_zoom = normal_zoom;
    // The downloads under way, by the backend's id.
    std::map<std::uint64_t, download::DownloadPlan> m_downloads;
};

} // namespace shell
