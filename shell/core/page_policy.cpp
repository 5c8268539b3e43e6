#include "shell/core/page_policy.h"

#include "lib/url/url.h"
#include "shell/core/asset_origin.h"
#include "shell/core/content_security.h"
#include "shell/core/origin.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace shell {

namespace {

using namespace page_action;

// Schemes no frame of the window loads: the user's files (a dropped HTML file's scripts would
// run), and script addresses, which run in the page that loads them.
bool is_never_loaded_scheme(std::string_view scheme) {
    return scheme == "file" || scheme == "javascript";
}

// Schemes a frame inside a page may use but the window's own document may not: a document made
// up by the page or the engine's own, on which the title bar has no grant.
bool is_refused_scheme(std::string_view scheme) {
    constexpr std::array<std::string_view, 5> refused = {"file", "data", "blob", "about",
                                                         "javascript"};
    return std::ranges::find(refused, scheme) != refused.end();
}

bool has_refused_scheme(std::string_view address) {
    const auto parsed = url::parse(address);
    return parsed && is_refused_scheme(parsed->scheme);
}

bool is_web_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https";
}

// The schemes besides the web's that the system's programs are given: mail and calls. The
// system has handlers for many more (programs register their own, and some run what the address
// names), and a page the window shows, another site's included, must not reach them.
bool is_handed_on_scheme(std::string_view scheme) {
    return scheme == "mailto" || scheme == "tel";
}

std::string file_name_of(const std::filesystem::path& path) {
    return download::utf8_text(path.filename());
}

} // namespace

PagePolicy::PagePolicy(PagePolicySettings settings, SteadyClock clock, DownloadFiles files)
    : m_settings(std::move(settings)), m_clock(std::move(clock)), m_files(std::move(files)) {}

PageActions PagePolicy::start() {
    if (m_settings.waiting_page.empty()) {
        return load_address();
    }
    if (m_settings.waiting_page_over_load) {
        // The server's page is asked for first: a server that answers at once is shown with
        // nothing before it, and the waiting page shows only when it is slow.
        m_first_load_pending = true;
        m_waiting_page_due = m_clock() + waiting_page_delay;
        auto actions = load_address();
        actions.emplace_back(WakeAfter{waiting_page_delay});
        return actions;
    }
    // The waiting page is the window's first page, committed at the address so that its title
    // bar works; reloading it loads the address. The address's own load starts once the waiting
    // page has committed: started now, it would replace the waiting page's load before anything
    // is shown, and the window would stay blank until the server answers.
    m_waiting = true;
    return {ShowOwnPage{m_settings.waiting_page, m_settings.address}};
}

PageActions PagePolicy::handle(const PageEvent& event) {
    return std::visit([this](const auto& each) { return on(each); }, event);
}

bool PagePolicy::is_shown_origin(const std::string& url) const {
    return same_origin(url, m_settings.address) ||
           (!m_settings.asset_scheme.empty() && is_asset_origin_url(url, m_settings.asset_scheme));
}

PageActions PagePolicy::load_address() {
    m_waiting = false;
    return {Load{m_settings.address}};
}

PageActions PagePolicy::on(const page_event::NavigationRequested& event) {
    const auto target = url::parse(event.url);
    if (!target) {
        return {Cancel{}};
    }
    const bool shown = is_shown_origin(event.url);
    // No second window is ever opened: a page of the window's own origins is shown in the
    // window, and any other address the system can open goes to its handler.
    if (event.new_window) {
        if (is_refused_scheme(target->scheme)) {
            return {Cancel{}};
        }
        if (shown) {
            return {Cancel{}, Load{event.url}};
        }
        if (is_web_scheme(target->scheme) ||
            (is_handed_on_scheme(target->scheme) && event.user_initiated)) {
            return {Cancel{}, OpenExternally{event.url}};
        }
        return {Cancel{}};
    }
    if (is_never_loaded_scheme(target->scheme)) {
        return {Cancel{}};
    }
    // Frames inside a page cannot take the title bar away.
    if (event.frame == Frame::Sub) {
        return {Allow{}};
    }
    // A blob: address has the origin of the page that made it, the server's included, but is
    // refused all the same. Where the frame is not known, the response or the commit of a
    // top-level document refuses it (a frame may show data: and about: documents).
    if (is_refused_scheme(target->scheme)) {
        return {event.frame == Frame::Main ? PageAction{Cancel{}} : PageAction{Allow{}}};
    }
    if (shown) {
        return {Allow{}};
    }
    if (is_web_scheme(target->scheme)) {
        // A link the user follows to another site is the user's browser's to show. Redirects,
        // forms and the page's own scripts stay in the window, so that a sign-in that passes
        // through another site comes back; the title bar is drawn on every page.
        if (event.kind == NavigationKind::Link && event.user_initiated) {
            return {Cancel{}, OpenExternally{event.url}};
        }
        return {Allow{}};
    }
    // mailto: and tel: are for the programs the system has for them, and only at the user's
    // request: a page does not start programs on its own.
    if (is_handed_on_scheme(target->scheme) && event.user_initiated) {
        return {Cancel{}, OpenExternally{event.url}};
    }
    return {Cancel{}};
}

PageActions PagePolicy::on(const page_event::Committed& event) {
    m_showing_unreachable = false;
    m_process_gone = false;
    // Something is shown: the waiting page is not needed any more.
    m_first_load_pending = false;
    m_waiting_page_due.reset();
    m_last_commit = event.url;
    const bool engine_page = std::exchange(m_engine_page_next, false);
    const bool opaque = std::exchange(m_opaque_next, false);
    // A document without a main resource has no address of its own to be judged by; the web
    // view's pending address is some other document's.
    // An opaque origin is how a server isolates content it does not trust: whatever its
    // address, the document is given nothing.
    if (event.has_main_resource && !event.url.empty() && !opaque) {
        m_page_address = event.url;
    } else {
        m_page_address.reset();
    }
    PageActions actions{RecordPageAddress{m_page_address}};
    if (has_refused_scheme(event.url) && !engine_page) {
        // A top-level document the window may not stay on got through (the engine does not
        // say which frame a navigation is for): the window goes back to the page it was on.
        actions.emplace_back(Load{m_last_kept.empty() ? m_settings.address : m_last_kept});
        return actions;
    }
    if (!event.url.empty() && !has_refused_scheme(event.url)) {
        m_last_kept = event.url;
    }
    if (m_waiting) {
        // The waiting page has committed, and its document stays shown until the address's
        // page commits in its place.
        auto load = load_address();
        actions.insert(actions.end(), load.begin(), load.end());
    }
    return actions;
}

PageActions PagePolicy::on(const page_event::OpaqueOrigin& /*event*/) {
    m_page_address.reset();
    return {RecordPageAddress{std::nullopt}};
}

PageActions PagePolicy::on(const page_event::LoadFinished& /*event*/) {
    m_showing_unreachable = false;
    if (m_waiting) {
        // The waiting page ended without committing (its load failed): the address's load starts
        // all the same, as it would have at the waiting page's commit.
        return load_address();
    }
    return {};
}

PageActions PagePolicy::on(const page_event::LoadFailed& event) {
    // The engine's own error page is a document no page command is granted to: in a window
    // without a native frame the user could neither move nor close it. A page of the address's
    // origin that could not be loaded is shown as the program's own page instead, committed at
    // that address so that its title bar works. The failure of a page of any other origin keeps
    // the engine's page.
    const bool unreachable_failed = std::exchange(m_showing_unreachable, false);
    m_opaque_next = false;
    if (event.failure == LoadFailure::Cancelled || event.after_commit) {
        // A load that was stopped, or became a download, did not fail at all, and a load that
        // failed after its commit leaves the page of the origin it committed.
        return {};
    }
    if (unreachable_failed || m_settings.unreachable_page.empty() || event.url.empty() ||
        !same_origin(event.url, m_settings.address)) {
        m_engine_page_next = true;
        return {};
    }
    // Loaded in place of the failed load, the page takes that load's place in the history, and
    // reloading it loads the address that failed. It commits at once: no waiting page before it.
    m_showing_unreachable = true;
    m_waiting_page_due.reset();
    return {ShowOwnPage{m_settings.unreachable_page, event.url}};
}

PageActions PagePolicy::on(const page_event::ResponseReceived& event) {
    auto actions = decide(event);
    if (event.main_frame) {
        // Only a response that is shown commits; a commit with no response before it (the
        // program's own page, a page from the history's cache) keeps its origin.
        m_opaque_next = std::holds_alternative<Allow>(actions.front()) &&
                        sandboxes_origin(event.content_security_policy);
    }
    return actions;
}

PageActions PagePolicy::decide(const page_event::ResponseReceived& event) const {
    // An error's body is shown as the page it is, never saved as the file that was asked for.
    if (event.http_status >= 400) {
        return {Allow{}};
    }
    // A top-level document made up by a page, or of the user's files, is not shown.
    if (event.main_frame && has_refused_scheme(event.url)) {
        return {Cancel{}};
    }
    // What the engine would draw over the page, or cannot show, is saved instead; the window
    // stays on its page.
    if (event.attachment || !event.can_show || (event.main_frame && event.engine_viewer)) {
        return {Download{}};
    }
    return {Allow{}};
}

PageActions PagePolicy::on(const page_event::DownloadStarted& event) {
    const auto& folder = m_settings.download_folder;
    if (folder.empty()) {
        return {CancelDownload{event.id}};
    }
    const auto refuse = [&event](const Error& error) -> PageActions {
        return {CancelDownload{event.id}, Notify{"Download failed", error.message}};
    };
    if (const auto made = m_files.make_folder(folder); !made) {
        return refuse(made.error());
    }
    // The names of the downloads under way are taken even before their files exist.
    const auto taken = [this](const std::filesystem::path& path) {
        for (const auto& [id, plan] : m_downloads) {
            if (plan.destination == path || plan.temporary == path) {
                return true;
            }
        }
        return m_files.exists(path);
    };
    auto plan = download::plan_download(folder, event.suggested_name, taken);
    if (!plan) {
        return refuse(plan.error());
    }
    auto temporary = plan->temporary;
    m_downloads.insert_or_assign(event.id, std::move(*plan));
    return {SaveDownloadTo{event.id, std::move(temporary)}};
}

PageActions PagePolicy::on(const page_event::DownloadEnded& event) {
    const auto found = m_downloads.find(event.id);
    if (found == m_downloads.end()) {
        return {};
    }
    const auto plan = std::move(found->second);
    m_downloads.erase(found);
    if (event.outcome == DownloadOutcome::Finished) {
        const auto placed = m_files.move_into_place(plan);
        if (placed) {
            return {Notify{"Download complete", file_name_of(*placed)}};
        }
        m_files.remove(plan.temporary);
        return {Notify{"Download failed", placed.error().message}};
    }
    // Nothing of a download that did not finish stays behind.
    m_files.remove(plan.temporary);
    if (event.outcome == DownloadOutcome::Failed) {
        return {Notify{"Download failed", file_name_of(plan.destination)}};
    }
    return {};
}

PageActions PagePolicy::on(const page_event::ProcessGone& event) {
    if (event.end == ProcessEnd::Normal) {
        return {};
    }
    m_process_gone = true;
    m_page_address.reset();
    m_opaque_next = false;
    m_unresponsive_since.reset();
    PageActions actions;
    if (std::exchange(m_hung_dialog_shown, false)) {
        actions.emplace_back(DismissHungPageDialog{});
    }
    const auto now = m_clock();
    // A page whose process ends once is loaded again; one that ends again soon after is not
    // loaded over and over: the program's page says so, with a button that tries once more.
    if (m_crash_reload && now - *m_crash_reload < crash_window) {
        m_crash_reload.reset();
        if (m_settings.stopped_page.empty()) {
            return actions;
        }
        const auto& at =
            same_origin(m_last_commit, m_settings.address) ? m_last_commit : m_settings.address;
        actions.emplace_back(ShowOwnPage{m_settings.stopped_page, at});
        return actions;
    }
    m_crash_reload = now;
    actions.emplace_back(Reload{});
    return actions;
}

PageActions PagePolicy::on(const page_event::CloseRequested& /*event*/) {
    // A page that cannot answer cannot agree either; the user still closes the window. Before
    // the first commit there is no page to ask (the waiting page has nothing to say).
    if (m_process_gone || m_unresponsive_since || m_first_load_pending) {
        return {Close{}};
    }
    return {AskPageToClose{}};
}

PageActions PagePolicy::on(const page_event::PageAgreedToClose& /*event*/) {
    return {Close{}};
}

PageActions PagePolicy::on(const page_event::SessionEnding& /*event*/) {
    return {Close{}};
}

PageActions PagePolicy::on(const page_event::Responsiveness& event) {
    if (event.responsive) {
        m_unresponsive_since.reset();
        if (std::exchange(m_hung_dialog_shown, false)) {
            return {DismissHungPageDialog{}};
        }
        return {};
    }
    if (m_unresponsive_since) {
        return {};
    }
    m_unresponsive_since = m_clock();
    return next_wake();
}

PageActions PagePolicy::on(const page_event::HungPageAnswered& event) {
    m_hung_dialog_shown = false;
    if (!m_unresponsive_since) {
        return {};
    }
    if (event.choice == HungPageChoice::Reload) {
        m_unresponsive_since.reset();
        return {EndProcessAndReload{}};
    }
    // Waiting is given its full time again before the user is asked once more.
    m_unresponsive_since = m_clock();
    return next_wake();
}

PageActions PagePolicy::on(const page_event::Woken& /*event*/) {
    const auto now = m_clock();
    PageActions actions;
    if (m_waiting_page_due && now >= *m_waiting_page_due) {
        m_waiting_page_due.reset();
        actions.emplace_back(ShowWaitingPage{m_settings.waiting_page, m_settings.address});
    }
    if (m_unresponsive_since && !m_hung_dialog_shown &&
        now - *m_unresponsive_since >= hung_page_delay) {
        m_hung_dialog_shown = true;
        actions.emplace_back(OfferHungPageDialog{});
    }
    auto wake = next_wake();
    actions.insert(actions.end(), wake.begin(), wake.end());
    return actions;
}

PageActions PagePolicy::next_wake() const {
    // The backend keeps one timer: each wake asks for the earliest of the waits still running.
    std::optional<std::chrono::steady_clock::time_point> due = m_waiting_page_due;
    if (m_unresponsive_since && !m_hung_dialog_shown) {
        const auto hung_due = *m_unresponsive_since + hung_page_delay;
        due = due ? std::min(*due, hung_due) : hung_due;
    }
    if (!due) {
        return {};
    }
    const auto left = std::max(*due - m_clock(), std::chrono::steady_clock::duration::zero());
    return {WakeAfter{std::chrono::ceil<std::chrono::milliseconds>(left)}};
}

PageActions PagePolicy::on(const page_event::PermissionRequested& /*event*/) {
    // Notifications and the page's own full screen are the server's and the shell's pages'
    // only, judged by the committed document like every page command.
    if (m_page_address && is_shown_origin(*m_page_address)) {
        return {Allow{}};
    }
    return {Cancel{}};
}

PageActions PagePolicy::on(const page_event::KeyPressed& event) {
    const auto& held = event.modifiers;
    if (event.key == Key::F5 && !held.alt) {
        return {Reload{}};
    }
    if (held.control && !held.alt) {
        switch (event.key) {
        case Key::R:
            return {Reload{}};
        case Key::Plus:
        case Key::Equals:
            return zoom_by(1);
        case Key::Minus:
            return zoom_by(-1);
        case Key::Zero:
            m_zoom = normal_zoom;
            return {SetZoom{zoom_levels[m_zoom]}};
        default:
            return {};
        }
    }
    if (held.alt && !held.control && !held.shift) {
        if (event.key == Key::Left) {
            return {GoBack{}};
        }
        if (event.key == Key::Right) {
            return {GoForward{}};
        }
    }
    return {};
}

PageActions PagePolicy::on(const page_event::BackButton& /*event*/) {
    return {GoBack{}};
}

PageActions PagePolicy::on(const page_event::ForwardButton& /*event*/) {
    return {GoForward{}};
}

PageActions PagePolicy::on(const page_event::ZoomWheel& event) {
    return zoom_by(event.towards_user ? -1 : 1);
}

PageActions PagePolicy::zoom_by(int steps) {
    const auto last = static_cast<std::ptrdiff_t>(zoom_levels.size()) - 1;
    const auto next =
        std::clamp(static_cast<std::ptrdiff_t>(m_zoom) + steps, std::ptrdiff_t{0}, last);
    m_zoom = static_cast<std::size_t>(next);
    return {SetZoom{zoom_levels[m_zoom]}};
}

} // namespace shell
