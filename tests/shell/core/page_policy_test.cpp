// The page policy: what a window's web view does with each navigation, failure, response,
// download, end of its page's process, close, hang, permission and key, as tables of the events
// a backend reports and the actions it must carry out.
#include "shell/core/page_policy.h"

#include <gtest/gtest.h>
#include <set>
#include <span>
#include <sstream>

namespace shell {
namespace {

using namespace std::chrono_literals;
namespace event = page_event;

constexpr const char* address = "http://127.0.0.1:7777/";

// A path as the tests write it: UTF-8, with "/" between its parts on every system.
std::string text(const std::filesystem::path& path) {
    return download::utf8_text(path.generic_u8string());
}

// An action as one line of text, so that a table can say what it expects and a failure shows it.
std::string describe(const PageAction& action) {
    struct Describe {
        std::string operator()(const page_action::Allow&) const { return "allow"; }
        std::string operator()(const page_action::Cancel&) const { return "cancel"; }
        std::string operator()(const page_action::Load& load) const { return "load " + load.url; }
        std::string operator()(const page_action::ShowOwnPage& page) const {
            return "show " + page.html + " at " + page.url;
        }
        std::string operator()(const page_action::ShowWaitingPage& page) const {
            return "show " + page.html + " over the load at " + page.url;
        }
        std::string operator()(const page_action::Reload&) const { return "reload"; }
        std::string operator()(const page_action::OpenExternally& open) const {
            return "open externally " + open.url;
        }
        std::string operator()(const page_action::Download&) const { return "download"; }
        std::string operator()(const page_action::SaveDownloadTo& save) const {
            return "save download " + std::to_string(save.id) + " to " + text(save.temporary);
        }
        std::string operator()(const page_action::CancelDownload& cancel) const {
            return "cancel download " + std::to_string(cancel.id);
        }
        std::string operator()(const page_action::Notify& notify) const {
            return "notify " + notify.summary + ": " + notify.body;
        }
        std::string operator()(const page_action::AskPageToClose&) const {
            return "ask page to close";
        }
        std::string operator()(const page_action::Close&) const { return "close"; }
        std::string operator()(const page_action::OfferHungPageDialog&) const {
            return "offer hung page dialog";
        }
        std::string operator()(const page_action::DismissHungPageDialog&) const {
            return "dismiss hung page dialog";
        }
        std::string operator()(const page_action::EndProcessAndReload&) const {
            return "end process and reload";
        }
        std::string operator()(const page_action::RecordPageAddress& record) const {
            return "record page address " + record.url.value_or("(none)");
        }
        std::string operator()(const page_action::SetZoom& zoom) const {
            std::ostringstream text;
            text << "zoom " << zoom.level;
            return text.str();
        }
        std::string operator()(const page_action::GoBack&) const { return "go back"; }
        std::string operator()(const page_action::GoForward&) const { return "go forward"; }
        std::string operator()(const page_action::WakeAfter& wake) const {
            return "wake after " + std::to_string(wake.delay.count()) + " ms";
        }
    };
    return std::visit(Describe{}, action);
}

using Lines = std::vector<std::string>;

Lines describe(const PageActions& actions) {
    Lines lines;
    for (const auto& action : actions) {
        lines.push_back(describe(action));
    }
    return lines;
}

PagePolicySettings settings() {
    PagePolicySettings made;
    made.address = address;
    made.asset_scheme = "shell";
    made.waiting_page = "<waiting>";
    made.unreachable_page = "<unreachable>";
    made.stopped_page = "<stopped>";
    made.download_folder = "/downloads";
    return made;
}

// A policy with a clock the test moves and a download folder the test makes up.
class PagePolicyTest : public ::testing::Test {
protected:
    PagePolicy make_policy(PagePolicySettings with = settings()) {
        DownloadFiles files;
        files.exists = [this](const std::filesystem::path& path) {
            return existing.contains(text(path));
        };
        files.make_folder = [this](const std::filesystem::path& folder) -> Result<void> {
            made_folders.push_back(text(folder));
            if (!folder_error.empty()) {
                return fail(folder_error);
            }
            return {};
        };
        files.move_into_place =
            [this](const download::DownloadPlan& plan) -> Result<std::filesystem::path> {
            moved.push_back(text(plan.temporary) + " -> " + text(plan.destination));
            if (!move_error.empty()) {
                return fail(move_error);
            }
            return plan.destination;
        };
        files.remove = [this](const std::filesystem::path& path) { removed.push_back(text(path)); };
        return PagePolicy(
            std::move(with), [this] { return now; }, std::move(files));
    }

    // One step of a story: time passes, an event comes, these actions must follow.
    struct Step {
        std::chrono::milliseconds later;
        PageEvent event;
        Lines actions;
    };
    // A story of its own for each, each on a policy of its own.
    struct Story {
        const char* what;
        std::vector<Step> steps;
    };
    void play_each(std::span<const Story> stories) {
        for (const auto& story : stories) {
            SCOPED_TRACE(story.what);
            auto policy = make_policy();
            play(policy, story.steps);
        }
    }
    void play(PagePolicy& policy, const std::vector<Step>& steps) {
        for (std::size_t index = 0; index < steps.size(); ++index) {
            SCOPED_TRACE("step " + std::to_string(index + 1));
            now += steps[index].later;
            EXPECT_EQ(describe(policy.handle(steps[index].event)), steps[index].actions);
        }
    }

    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    std::set<std::string> existing;
    std::string folder_error;
    std::string move_error;
    Lines made_folders;
    Lines moved;
    Lines removed;
};

event::Committed commit(std::string url) {
    return {std::move(url), true};
}

TEST_F(PagePolicyTest, EachNavigationLoadsInTheWindowIsRefusedOrGoesToTheSystemsHandler) {
    using enum NavigationKind;
    using enum Frame;
    struct Case {
        const char* url;
        Frame frame;
        bool new_window;
        bool user_initiated;
        NavigationKind kind;
        Lines actions;
    };
    const Lines allow{"allow"};
    const Lines cancel{"cancel"};
    const auto external = [](const char* url) {
        return Lines{"cancel", std::string("open externally ") + url};
    };
    const Case cases[] = {
        // The server's origin and the shell's own, however they are reached.
        {"http://127.0.0.1:7777/settings", Main, false, true, Link, allow},
        {"http://127.0.0.1:7777/", Main, false, false, Reload, allow},
        {"http://127.0.0.1:7777/save", Main, false, true, FormSubmission, allow},
        {"http://127.0.0.1:7777/a#b", Main, false, false, Other, allow},
        {"shell://localhost/index.html", Main, false, true, Link, allow},
        // A link the user follows to another origin goes to the browser.
        {"https://example.com/docs", Main, false, true, Link, external("https://example.com/docs")},
        {"http://127.0.0.1:8080/", Main, false, true, Link, external("http://127.0.0.1:8080/")},
        {"https://127.0.0.1:7777/", Main, false, true, Link, external("https://127.0.0.1:7777/")},
        {"http://localhost:7777/", Main, false, true, Link, external("http://localhost:7777/")},
        // Redirects, forms, history and the page's scripts stay in the window (a sign-in).
        {"https://id.example.com/login", Main, false, false, Redirect, allow},
        {"https://id.example.com/login", Main, false, true, FormSubmission, allow},
        {"https://id.example.com/login", Main, false, false, Other, allow},
        {"https://id.example.com/login", Main, false, false, Link, allow},
        {"https://id.example.com/login", Main, false, false, BackForward, allow},
        // The user's files, made-up documents and the engine's own pages are refused.
        {"about:blank", Main, false, false, Other, cancel},
        {"about:blank", Main, false, true, Link, cancel},
        {"file:///home/user/notes.html", Main, false, true, Link, cancel},
        {"file:///home/user/dropped.html", Main, false, false, Other, cancel},
        {"data:text/html,<script>alert(1)</script>", Main, false, false, Other, cancel},
        {"blob:http://127.0.0.1:7777/0d5f", Main, false, false, Other, cancel},
        {"javascript:alert(1)", Main, false, true, Link, cancel},
        {"http://[::1", Main, false, true, Link, cancel},
        // Other schemes go to their programs, only when the user asks.
        {"mailto:team@example.com", Main, false, true, Link, external("mailto:team@example.com")},
        {"tel:+15550100", Main, false, true, Other, external("tel:+15550100")},
        {"mailto:team@example.com", Main, false, false, Other, cancel},
        {"MAILTO:team@example.com", Main, false, true, Link, external("MAILTO:team@example.com")},
        // No other program the system has a handler for is reached from a page, however the
        // user asks: some run what their address names.
        {"ms-msdt:/id PCWDiagnostic", Main, false, true, Link, cancel},
        {"search-ms:query=report", Main, false, true, Link, cancel},
        {"ssh://host.example.com", Main, false, true, Link, cancel},
        {"c:/Windows/System32/calc.exe", Main, false, true, Link, cancel},
        // Frames inside a page do not take the window anywhere.
        {"https://example.com/embed", Sub, false, true, Link, allow},
        {"data:text/html,frame", Sub, false, false, Other, allow},
        {"about:srcdoc", Sub, false, false, Other, allow},
        {"javascript:alert(1)", Sub, false, true, Link, cancel},
        {"file:///etc/passwd", Sub, false, false, Other, cancel},
        // Where the frame is not known, what a frame may show goes ahead (the response or the
        // commit refuses it at the top), and everything else is judged as at the top.
        {"about:blank", Unknown, false, false, Other, allow},
        {"data:text/html,frame", Unknown, false, false, Other, allow},
        {"file:///home/user/dropped.html", Unknown, false, false, Other, cancel},
        {"javascript:alert(1)", Unknown, false, true, Link, cancel},
        {"https://example.com/docs", Unknown, false, true, Link,
         external("https://example.com/docs")},
        {"https://id.example.com/login", Unknown, false, false, Redirect, allow},
        {"http://127.0.0.1:7777/settings", Unknown, false, true, Link, allow},
        // New windows: never a second window.
        {"https://example.com/", Main, true, true, Link, external("https://example.com/")},
        {"https://example.com/popup", Main, true, false, Other,
         external("https://example.com/popup")},
        {"https://example.com/from-frame", Sub, true, true, Link,
         external("https://example.com/from-frame")},
        {"mailto:team@example.com", Main, true, true, Link, external("mailto:team@example.com")},
        {"mailto:team@example.com", Main, true, false, Other, cancel},
        {"ms-msdt:/id PCWDiagnostic", Main, true, true, Link, cancel},
        {"steam://run/1", Main, true, false, Other, cancel},
        {"http://127.0.0.1:7777/report", Main, true, true, Link,
         Lines{"cancel", "load http://127.0.0.1:7777/report"}},
        {"about:blank", Main, true, false, Other, cancel},
        {"blob:http://127.0.0.1:7777/0d5f", Main, true, true, Link, cancel},
        {"file:///etc/passwd", Main, true, true, Link, cancel},
    };
    auto policy = make_policy();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.url);
        EXPECT_EQ(describe(policy.handle(event::NavigationRequested{
                      each.url, each.frame, each.new_window, each.user_initiated, each.kind})),
                  each.actions);
    }
}

TEST_F(PagePolicyTest, TheWaitingPageIsShownUntilItCommitsThenTheAddressLoads) {
    auto policy = make_policy();
    EXPECT_EQ(describe(policy.start()), Lines{"show <waiting> at http://127.0.0.1:7777/"});
    play(policy,
         {
             {0s,
              commit(address),
              {"record page address http://127.0.0.1:7777/", "load http://127.0.0.1:7777/"}},
             // The waiting page's end, and the address's own commit, start nothing more.
             {0s, event::LoadFinished{}, {}},
             {1s, commit(address), {"record page address http://127.0.0.1:7777/"}},
             {0s, event::LoadFinished{}, {}},
         });
}

TEST_F(PagePolicyTest, AWaitingPageThatEndsWithoutCommittingStillStartsTheAddresssLoad) {
    auto policy = make_policy();
    policy.start();
    play(policy, {{0s, event::LoadFinished{}, {"load http://127.0.0.1:7777/"}},
                  {0s, event::LoadFinished{}, {}}});
}

TEST_F(PagePolicyTest, WithoutAWaitingPageTheAddressLoadsAtOnce) {
    auto without = settings();
    without.waiting_page.clear();
    auto policy = make_policy(without);
    EXPECT_EQ(describe(policy.start()), Lines{"load http://127.0.0.1:7777/"});
    play(policy, {{0s, commit(address), {"record page address http://127.0.0.1:7777/"}}});
}

TEST_F(PagePolicyTest, WhereTheWaitingPageCanShowOverTheLoadTheAddressIsAskedForFirst) {
    auto over_load = settings();
    over_load.waiting_page_over_load = true;
    const Lines first{"load http://127.0.0.1:7777/", "wake after 300 ms"};
    const Lines recorded{"record page address http://127.0.0.1:7777/"};
    const std::string waiting = "show <waiting> over the load at http://127.0.0.1:7777/";
    const Story stories[] = {
        {"a server that answers in time is shown with nothing before it",
         {{200ms, commit(address), recorded}, {100ms, event::Woken{}, {}}}},
        {"a slow server's page replaces the waiting page, asked for once",
         {{300ms, event::Woken{}, {waiting}},
          {0ms, event::Woken{}, {}},
          {8s, commit(address), recorded},
          {0ms, event::LoadFinished{}, {}}}},
        {"woken early by another timer, the rest of the time",
         {{100ms, event::Woken{}, {"wake after 200 ms"}}, {200ms, event::Woken{}, {waiting}}}},
        {"a hang while waiting keeps both times",
         {{100ms, event::Responsiveness{false}, {"wake after 200 ms"}},
          {200ms, event::Woken{}, {waiting, "wake after 9800 ms"}},
          {9800ms, event::Woken{}, {"offer hung page dialog"}}}},
        {"a server that cannot be reached gets the unreachable page, not the waiting page",
         {{100ms,
           event::LoadFailed{address, LoadFailure::Failed, false},
           {"show <unreachable> at http://127.0.0.1:7777/"}},
          {200ms, event::Woken{}, {}}}},
        {"before the first commit there is no page to ask to close",
         {{100ms, event::CloseRequested{}, {"close"}},
          {300ms, event::Woken{}, {waiting}},
          {0ms, event::CloseRequested{}, {"close"}},
          {1s, commit(address), recorded},
          {0ms, event::CloseRequested{}, {"ask page to close"}}}},
    };
    for (const auto& story : stories) {
        SCOPED_TRACE(story.what);
        auto policy = make_policy(over_load);
        EXPECT_EQ(describe(policy.start()), first);
        play(policy, story.steps);
    }
}

TEST_F(PagePolicyTest, AFailedLoadOfTheAddresssOriginShowsTheUnreachablePageAtThatAddress) {
    struct Case {
        const char* url;
        LoadFailure failure;
        bool after_commit;
        Lines actions;
    };
    const Case cases[] = {
        {"http://127.0.0.1:7777/",
         LoadFailure::Failed,
         false,
         {"show <unreachable> at http://127.0.0.1:7777/"}},
        {"http://127.0.0.1:7777/reports?q=1",
         LoadFailure::Failed,
         false,
         {"show <unreachable> at http://127.0.0.1:7777/reports?q=1"}},
        // Stopped, replaced or turned into a download: nothing failed.
        {"http://127.0.0.1:7777/", LoadFailure::Cancelled, false, {}},
        // After its commit the page of that origin stays.
        {"http://127.0.0.1:7777/", LoadFailure::Failed, true, {}},
        // Another origin keeps the engine's page.
        {"https://example.com/", LoadFailure::Failed, false, {}},
        {"http://127.0.0.1:7778/", LoadFailure::Failed, false, {}},
        {"", LoadFailure::Failed, false, {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.url);
        auto policy = make_policy();
        EXPECT_EQ(
            describe(policy.handle(event::LoadFailed{each.url, each.failure, each.after_commit})),
            each.actions);
    }
}

TEST_F(PagePolicyTest, TheUnreachablePageIsNotLoadedOverAndOverWhenItFailsToo) {
    auto policy = make_policy();
    const event::LoadFailed failed{address, LoadFailure::Failed, false};
    play(policy, {
                     {0s, failed, {"show <unreachable> at http://127.0.0.1:7777/"}},
                     {0s, failed, {}},
                     // Once a page has committed, the next failure shows it again.
                     {0s, failed, {"show <unreachable> at http://127.0.0.1:7777/"}},
                     {0s, commit(address), {"record page address http://127.0.0.1:7777/"}},
                     {5s, failed, {"show <unreachable> at http://127.0.0.1:7777/"}},
                 });
}

TEST_F(PagePolicyTest, WithoutAnUnreachablePageTheEnginesPageStays) {
    auto without = settings();
    without.unreachable_page.clear();
    auto policy = make_policy(without);
    EXPECT_TRUE(policy.handle(event::LoadFailed{address, LoadFailure::Failed, false}).empty());
}

TEST_F(PagePolicyTest, ResponsesTheWindowCannotShowUnderItsBarAreDownloaded) {
    struct Case {
        const char* what;
        bool main_frame;
        std::uint16_t http_status;
        bool attachment;
        bool engine_viewer;
        bool can_show;
        Lines actions;
    };
    const Case cases[] = {
        {"a page", true, 200, false, false, true, {"allow"}},
        {"an attachment", true, 200, true, false, true, {"download"}},
        {"an attachment in a frame", false, 200, true, false, true, {"download"}},
        {"a PDF", true, 200, false, true, true, {"download"}},
        {"a PDF in a frame", false, 200, false, true, true, {"allow"}},
        {"a type the engine cannot show", true, 200, false, false, false, {"download"}},
        {"an attachment that is an error", true, 404, true, false, true, {"allow"}},
        {"a partial answer", true, 206, true, false, true, {"download"}},
    };
    auto policy = make_policy();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(describe(policy.handle(event::ResponseReceived{
                      "http://127.0.0.1:7777/report", each.main_frame, each.http_status,
                      each.attachment, each.engine_viewer, each.can_show})),
                  each.actions);
    }
}

TEST_F(PagePolicyTest, DownloadsGetNamesNoFileHasAndLandWhenComplete) {
    existing = {"/downloads/report.csv"};
    auto policy = make_policy();
    play(policy, {
                     {0s,
                      event::DownloadStarted{1, "report.csv"},
                      {"save download 1 to /downloads/report (1).csv.part"}},
                     // A second download of the name while the first runs gets a name of its own.
                     {0s,
                      event::DownloadStarted{2, "report.csv"},
                      {"save download 2 to /downloads/report (2).csv.part"}},
                     {0s,
                      event::DownloadStarted{3, "../../.bashrc"},
                      {"save download 3 to /downloads/bashrc.part"}},
                     {1s,
                      event::DownloadEnded{1, DownloadOutcome::Finished},
                      {"notify Download complete: report (1).csv"}},
                     {0s, event::DownloadEnded{2, DownloadOutcome::Cancelled}, {}},
                     {0s,
                      event::DownloadEnded{3, DownloadOutcome::Failed},
                      {"notify Download failed: bashrc"}},
                     // An end the policy never planned for is nobody's.
                     {0s, event::DownloadEnded{3, DownloadOutcome::Finished}, {}},
                 });
    EXPECT_EQ(made_folders, (Lines{"/downloads", "/downloads", "/downloads"}));
    EXPECT_EQ(moved, Lines{"/downloads/report (1).csv.part -> /downloads/report (1).csv"});
    EXPECT_EQ(removed, (Lines{"/downloads/report (2).csv.part", "/downloads/bashrc.part"}));
}

TEST_F(PagePolicyTest, ADownloadThatCannotBeSavedIsCancelledOrRemovedAndSaysWhy) {
    {
        SCOPED_TRACE("no download folder");
        auto without = settings();
        without.download_folder.clear();
        auto policy = make_policy(without);
        EXPECT_EQ(describe(policy.handle(event::DownloadStarted{7, "report.csv"})),
                  Lines{"cancel download 7"});
    }
    {
        SCOPED_TRACE("the folder cannot be made");
        folder_error = "could not make the download folder /downloads: Permission denied";
        auto policy = make_policy();
        EXPECT_EQ(describe(policy.handle(event::DownloadStarted{8, "report.csv"})),
                  (Lines{"cancel download 8",
                         "notify Download failed: could not make the download folder "
                         "/downloads: Permission denied"}));
        folder_error.clear();
    }
    {
        SCOPED_TRACE("the move into place fails");
        move_error = "could not move the download: Disk full";
        auto policy = make_policy();
        play(policy, {{0s,
                       event::DownloadStarted{9, "report.csv"},
                       {"save download 9 to /downloads/report.csv.part"}},
                      {0s,
                       event::DownloadEnded{9, DownloadOutcome::Finished},
                       {"notify Download failed: could not move the download: Disk full"}}});
        EXPECT_EQ(removed, Lines{"/downloads/report.csv.part"});
    }
}

TEST_F(PagePolicyTest, APageWhoseProcessEndsIsReloadedOnceThenTheStoppedPageIsShown) {
    const event::ProcessGone crashed{ProcessEnd::Crashed};
    const Story stories[] = {
        {"twice within the time",
         {{0s,
           commit("http://127.0.0.1:7777/reports"),
           {"record page address http://127.0.0.1:7777/reports"}},
          {0s, crashed, {"reload"}},
          {29s, crashed, {"show <stopped> at http://127.0.0.1:7777/reports"}},
          // The user's reload from the stopped page gets one more automatic reload.
          {60s, crashed, {"reload"}}}},
        {"twice, the second after the time",
         {{0s, crashed, {"reload"}},
          {30s, crashed, {"reload"}},
          {1s,
           crashed,
           {"show <stopped> at "
            "http://127.0.0.1:7777/"}}}},
        {"out of memory, then killed",
         {{0s, event::ProcessGone{ProcessEnd::OutOfMemory}, {"reload"}},
          {5s,
           event::ProcessGone{ProcessEnd::Killed},
           {"show <stopped> at http://127.0.0.1:7777/"}}}},
        {"a page of another origin stops at the server's address",
         {{0s,
           commit("https://id.example.com/login"),
           {"record page address https://id.example.com/login"}},
          {0s, crashed, {"reload"}},
          {1s, crashed, {"show <stopped> at http://127.0.0.1:7777/"}}}},
        {"the engine's own ends are no crash",
         {{0s, event::ProcessGone{ProcessEnd::Normal}, {}},
          {0s, crashed, {"reload"}},
          {0s, event::ProcessGone{ProcessEnd::Normal}, {}}}},
    };
    play_each(stories);
}

TEST_F(PagePolicyTest, WithoutAStoppedPageASecondEndIsLeftAlone) {
    auto without = settings();
    without.stopped_page.clear();
    auto policy = make_policy(without);
    const event::ProcessGone crashed{ProcessEnd::Crashed};
    play(policy, {{0s, crashed, {"reload"}}, {1s, crashed, {}}, {1s, crashed, {"reload"}}});
}

TEST_F(PagePolicyTest, CloseAsksThePageUnlessThePageCannotAnswer) {
    const Story stories[] = {
        {"a live page is asked",
         {{0s, event::CloseRequested{}, {"ask page to close"}},
          {0s, event::PageAgreedToClose{}, {"close"}}}},
        {"a page whose process is gone is not",
         {{0s, event::ProcessGone{ProcessEnd::Crashed}, {"reload"}},
          {0s, event::CloseRequested{}, {"close"}},
          {0s, commit(address), {"record page address http://127.0.0.1:7777/"}},
          {0s, event::CloseRequested{}, {"ask page to close"}}}},
        {"a page that does not answer is not",
         {{0s, event::Responsiveness{false}, {"wake after 10000 ms"}},
          {0s, event::CloseRequested{}, {"close"}},
          {1s, event::Responsiveness{true}, {}},
          {0s, event::CloseRequested{}, {"ask page to close"}}}},
        {"the session's end does not ask", {{0s, event::SessionEnding{}, {"close"}}}},
    };
    play_each(stories);
}

TEST_F(PagePolicyTest, APageThatDoesNotAnswerForTenSecondsGetsTheDialog) {
    const event::Responsiveness hung{false};
    const event::Responsiveness answering{true};
    const Story stories[] = {
        {"the page answers again",
         {{0s, hung, {"wake after 10000 ms"}},
          {0s, hung, {}},
          {10s, event::Woken{}, {"offer hung page dialog"}},
          {0s, event::Woken{}, {}},
          {2s, answering, {"dismiss hung page dialog"}}}},
        {"the page answers before the time",
         {{0s, hung, {"wake after 10000 ms"}}, {3s, answering, {}}, {7s, event::Woken{}, {}}}},
        {"woken early, the rest of the time",
         {{0s, hung, {"wake after 10000 ms"}},
          {3s, answering, {}},
          {1s, hung, {"wake after 10000 ms"}},
          {6s, event::Woken{}, {"wake after 4000 ms"}},
          {4s, event::Woken{}, {"offer hung page dialog"}}}},
        {"the user waits, and is asked again after the time",
         {{0s, hung, {"wake after 10000 ms"}},
          {10s, event::Woken{}, {"offer hung page dialog"}},
          {5s, event::HungPageAnswered{HungPageChoice::Wait}, {"wake after 10000 ms"}},
          {10s, event::Woken{}, {"offer hung page dialog"}}}},
        {"the user reloads",
         {{0s, hung, {"wake after 10000 ms"}},
          {10s, event::Woken{}, {"offer hung page dialog"}},
          {1s, event::HungPageAnswered{HungPageChoice::Reload}, {"end process and reload"}},
          // The process the shell ended is no crash.
          {0s, event::ProcessGone{ProcessEnd::Normal}, {}},
          {0s, event::Woken{}, {}}}},
        {"the process dies while the dialog is up",
         {{0s, hung, {"wake after 10000 ms"}},
          {10s, event::Woken{}, {"offer hung page dialog"}},
          {1s, event::ProcessGone{ProcessEnd::Crashed}, {"dismiss hung page dialog", "reload"}}}},
    };
    play_each(stories);
}

TEST_F(PagePolicyTest, NotificationsAndFullScreenAreForTheServersAndTheShellsPagesOnly) {
    struct Case {
        const char* what;
        std::vector<PageEvent> before;
        Lines actions;
    };
    const Case cases[] = {
        {"the server's page", {commit("http://127.0.0.1:7777/app")}, {"allow"}},
        {"the shell's own page", {commit("shell://localhost/index.html")}, {"allow"}},
        {"another origin", {commit("https://example.com/")}, {"cancel"}},
        {"localhost is another origin", {commit("http://localhost:7777/")}, {"cancel"}},
        {"an opaque origin at the server's address",
         {commit("http://127.0.0.1:7777/sandboxed"), event::OpaqueOrigin{}},
         {"cancel"}},
        {"a document without a main resource",
         {event::Committed{"http://127.0.0.1:7777/", false}},
         {"cancel"}},
        {"nothing committed yet", {}, {"cancel"}},
        {"a page whose process is gone",
         {commit("http://127.0.0.1:7777/"), event::ProcessGone{ProcessEnd::Crashed}},
         {"cancel"}},
    };
    for (const auto& each : cases) {
        for (const auto permission : {Permission::Notification, Permission::Fullscreen}) {
            SCOPED_TRACE(each.what);
            auto policy = make_policy();
            for (const auto& before : each.before) {
                policy.handle(before);
            }
            EXPECT_EQ(describe(policy.handle(event::PermissionRequested{permission})),
                      each.actions);
        }
    }
}

TEST_F(PagePolicyTest, ACommitRecordsTheAddressPageCommandsAreJudgedBy) {
    auto policy = make_policy();
    play(policy, {
                     {0s,
                      commit("http://127.0.0.1:7777/a"),
                      {"record page address http://127.0.0.1:7777/a"}},
                     {0s, event::OpaqueOrigin{}, {"record page address (none)"}},
                     {0s,
                      event::Committed{"http://127.0.0.1:7777/b", false},
                      {"record page address (none)"}},
                     {0s, event::Committed{"", true}, {"record page address (none)"}},
                 });
}

TEST_F(PagePolicyTest, ADocumentASandboxGivesAnOpaqueOriginRecordsNoAddress) {
    const auto response = [](const char* policy, bool attachment = false) {
        event::ResponseReceived made{"http://127.0.0.1:7777/isolated", true};
        made.content_security_policy = policy;
        made.attachment = attachment;
        return made;
    };
    const event::Committed isolated = commit("http://127.0.0.1:7777/isolated");
    play_each(std::vector<Story>{
        {"sandboxed",
         {{0s, response("default-src 'self'; sandbox allow-scripts"), {"allow"}},
          {0s, isolated, {"record page address (none)"}},
          // The next document is judged by its own response.
          {0s, response(""), {"allow"}},
          {0s, isolated, {"record page address http://127.0.0.1:7777/isolated"}}}},
        {"sandboxed with its origin kept",
         {{0s, response("sandbox allow-scripts allow-same-origin"), {"allow"}},
          {0s, isolated, {"record page address http://127.0.0.1:7777/isolated"}}}},
        {"a sandboxed download commits nothing",
         {{0s, response("sandbox", true), {"download"}},
          {0s, isolated, {"record page address http://127.0.0.1:7777/isolated"}}}},
        {"a sandboxed load that failed",
         {{0s, response("sandbox"), {"allow"}},
          {0s,
           event::LoadFailed{"http://127.0.0.1:7777/isolated", LoadFailure::Failed, false},
           {"show <unreachable> at http://127.0.0.1:7777/isolated"}},
          {0s, isolated, {"record page address http://127.0.0.1:7777/isolated"}}}},
        {"a frame's sandbox is the frame's",
         {{0s,
           event::ResponseReceived{"http://127.0.0.1:7777/frame", false, 200, false, false, true,
                                   "sandbox"},
           {"allow"}},
          {0s, isolated, {"record page address http://127.0.0.1:7777/isolated"}}}},
    });
}

TEST_F(PagePolicyTest, ATopLevelDocumentTheWindowMayNotStayOnIsLeftForTheLastPageKept) {
    play_each(std::vector<Story>{
        {"about:blank by script",
         {{0s,
           commit("http://127.0.0.1:7777/reports"),
           {"record page address http://127.0.0.1:7777/reports"}},
          {1s,
           event::Committed{"about:blank", false},
           {"record page address (none)", "load http://127.0.0.1:7777/reports"}}}},
        {"before any page was kept",
         {{0s,
           event::Committed{"about:blank", false},
           {"record page address (none)", "load http://127.0.0.1:7777/"}}}},
        {"a data: document",
         {{0s,
           commit("https://id.example.com/login"),
           {"record page address https://id.example.com/login"}},
          {0s,
           commit("data:text/html,x"),
           {"record page address data:text/html,x", "load https://id.example.com/login"}}}},
        {"the engine's error page after a failure it keeps",
         {{0s, commit(address), {"record page address http://127.0.0.1:7777/"}},
          {0s, event::LoadFailed{"https://example.com/", LoadFailure::Failed, false}, {}},
          {0s, event::Committed{"about:blank", false}, {"record page address (none)"}},
          // Only the page right after the failure is the engine's.
          {0s,
           event::Committed{"about:blank", false},
           {"record page address (none)", "load http://127.0.0.1:7777/"}}}},
        {"a stopped load leaves no error page",
         {{0s, event::LoadFailed{"https://example.com/", LoadFailure::Cancelled, false}, {}},
          {0s,
           event::Committed{"about:blank", false},
           {"record page address (none)", "load http://127.0.0.1:7777/"}}}},
    });
}

TEST_F(PagePolicyTest, ATopLevelResponseOfAMadeUpDocumentIsRefused) {
    struct Case {
        const char* url;
        bool main_frame;
        Lines actions;
    };
    const Case cases[] = {
        {"data:text/html,<p>dropped</p>", true, {"cancel"}},
        {"blob:http://127.0.0.1:7777/0d5f", true, {"cancel"}},
        {"file:///home/user/notes.html", true, {"cancel"}},
        {"data:text/html,<p>frame</p>", false, {"allow"}},
        {"blob:http://127.0.0.1:7777/0d5f", false, {"allow"}},
        {"https://example.com/", true, {"allow"}},
    };
    auto policy = make_policy();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.url);
        EXPECT_EQ(describe(policy.handle(event::ResponseReceived{each.url, each.main_frame})),
                  each.actions);
    }
}

TEST_F(PagePolicyTest, KeysThePageLeavesReloadZoomAndGoThroughTheHistory) {
    struct Case {
        Key key;
        KeyModifiers modifiers;
        Lines actions;
    };
    const KeyModifiers none{};
    const KeyModifiers control{true, false, false};
    const KeyModifiers control_shift{true, false, true};
    const KeyModifiers alt{false, true, false};
    const Case cases[] = {
        {Key::F5, none, {"reload"}},
        {Key::F5, control, {"reload"}},
        {Key::F5, alt, {}},
        {Key::R, control, {"reload"}},
        {Key::R, control_shift, {"reload"}},
        {Key::R, none, {}},
        {Key::Plus, control, {"zoom 1.1"}},
        {Key::Equals, control, {"zoom 1.25"}},
        {Key::Plus, control_shift, {"zoom 1.5"}},
        {Key::Minus, control, {"zoom 1.25"}},
        {Key::Zero, control, {"zoom 1"}},
        {Key::Minus, none, {}},
        {Key::Left, alt, {"go back"}},
        {Key::Right, alt, {"go forward"}},
        {Key::Left, none, {}},
        {Key::Left, control, {}},
        {Key::Other, control, {}},
    };
    auto policy = make_policy();
    for (const auto& each : cases) {
        SCOPED_TRACE(static_cast<int>(each.key));
        EXPECT_EQ(describe(policy.handle(event::KeyPressed{each.key, each.modifiers})),
                  each.actions);
    }
}

TEST_F(PagePolicyTest, ZoomStopsAtItsEndsAndTheMouseButtonsGoThroughTheHistory) {
    auto policy = make_policy();
    for (int step = 0; step < 20; ++step) {
        policy.handle(event::ZoomWheel{false});
    }
    play(policy,
         {{0s, event::ZoomWheel{false}, {"zoom 3"}}, {0s, event::ZoomWheel{true}, {"zoom 2.5"}}});
    for (int step = 0; step < 20; ++step) {
        policy.handle(event::KeyPressed{Key::Minus, {true, false, false}});
    }
    play(policy, {{0s, event::KeyPressed{Key::Minus, {true, false, false}}, {"zoom 0.5"}},
                  {0s, event::BackButton{}, {"go back"}},
                  {0s, event::ForwardButton{}, {"go forward"}}});
}

} // namespace
} // namespace shell
