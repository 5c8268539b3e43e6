// The parts of the WebView2 backend that need no web view runtime (Wine has none): the page
// bridge's messages and replies, the document they are judged by, the loader library, and the
// environment's options as the runtime would read them.

#include "lib/win32/text.h"
#include "shell/core/origin.h"
#include "shell/core/page_bridge/script.h"
#include "shell/core/page_bridge/web_message.h"
#include "shell/win32/web_view.h"
#include "shell/win32/webview_loader.h"
#include "tests/support/result_matchers.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace shell::win32 {
namespace {

using test_support::ErrorIs;
using test_support::IsOk;

using namespace std::string_literals;

// Each text is parsed and compared as a whole message, so both the wrong kind and a wrong field
// fail. The numbers of a request are the document's generation and then the request's id.
TEST(PageBridge, ReadsHelloAndRequestsWithTheCommandWhole) {
    struct Case {
        std::string text;
        page_bridge::Message expected;
    };
    // The s suffix keeps the NUL inside the expected string, which would otherwise end at "a". The
    // surrogate U+D800 is expected as the three bytes ED A0 80, and its literal is split so that
    // the following b is not read as one more hex digit. The last row has the largest unsigned
    // 64-bit generation, with id 0 and an empty command, all of which are accepted.
    const Case cases[] = {
        {"hello", page_bridge::Hello{}},
        {R"(request 3 7 "plugin:window|close")", page_bridge::Request{3, 7, "plugin:window|close"}},
        // A NUL and a lone surrogate stay in the command, so the shell judges the whole name.
        {R"(request 1 2 "a\u0000b")", page_bridge::Request{1, 2, "a\0b"s}},
        {R"(request 1 2 "a\ud800b")", page_bridge::Request{1, 2,
                                                           "a\xED\xA0\x80"
                                                           "b"}},
        {R"(request 18446744073709551615 0 "")",
         page_bridge::Request{18446744073709551615u, 0, ""}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        const auto message = page_bridge::web_message::read_message(test.text);
        // Stops the test here when parsing failed, since the next line dereferences the result.
        ASSERT_THAT(message, IsOk());
        EXPECT_EQ(*message, test.expected);
    }
}

TEST(PageBridge, RefusesEveryOtherMessage) {
    // The grammar is exact: case, single spaces, and nothing after the closing quote. Numbers take
    // no sign and no leading zero, and the command must be a JSON string, not a bare word or an
    // array. 18446744073709551616 is one more than the largest value accepted above, and has to be
    // refused rather than wrap round to 0.
    const std::string cases[] = {
        "",
        "Hello",
        "hello ",
        "request",
        "request 1 2",
        R"(request 01 2 "x")",
        R"(request -1 2 "x")",
        R"(request 1 2 x)",
        R"(request 1 2 "x" )",
        R"(request 1 2 "x"")",
        R"(request 18446744073709551616 1 "x")",
        R"(request 1  2 "x")",
        R"(request 1 2 ["x"])",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        const auto message = page_bridge::web_message::read_message(text);
        ASSERT_FALSE(message);
        EXPECT_THAT(message, ErrorIs("the page bridge's message is not well-formed"));
    }
}

// A successful answer is already JSON and goes into the reply unquoted, so {"a":[1]} arrives as an
// object. An empty answer becomes null, because nothing after "value": would leave the reply
// malformed. An error message is plain text and is escaped: its quotes, backslash and line break
// appear as escape sequences in the expected raw string.
TEST(PageBridge, RepliesCarryTheDocumentsGenerationAndTheAnswer) {
    EXPECT_EQ(page_bridge::web_message::hello_json(4), R"({"kind":"hello","generation":4})");
    EXPECT_EQ(page_bridge::web_message::reply_json(4, 9, std::string(R"({"a":[1]})")),
              R"({"kind":"reply","generation":4,"id":9,"ok":true,"value":{"a":[1]}})");
    EXPECT_EQ(page_bridge::web_message::reply_json(4, 10, std::string()),
              R"({"kind":"reply","generation":4,"id":10,"ok":true,"value":null})");
    EXPECT_EQ(
        page_bridge::web_message::reply_json(5, 1, fail("Command \"x\\y\"\n not allowed by ACL")),
        R"({"kind":"reply","generation":5,"id":1,"ok":false,)"
        R"("message":"Command \"x\\y\"\n not allowed by ACL"})");
}

// The generation counts changes of document. It starts at 0 with no page, the two commits make it
// 1 and 2, and only the current number gives an address; an older one gets the stale error.
TEST(PageBridge, OnlyTheLastCommittedDocumentIsAnswered) {
    page_bridge::CommittedDocument document;
    const std::string stale = page_bridge::stale_document_message;
    EXPECT_EQ(document.generation(), 0u);
    EXPECT_THAT(document.page_url_of(0), ErrorIs(stale));
    document.commit("http://127.0.0.1:7777/");
    EXPECT_EQ(document.page_url_of(1), "http://127.0.0.1:7777/");
    EXPECT_THAT(document.page_url_of(0), ErrorIs(stale));
    document.commit("tarnwick://localhost/index.html");
    EXPECT_THAT(document.page_url_of(1), ErrorIs(stale));
    EXPECT_EQ(document.page_url_of(2), "tarnwick://localhost/index.html");
    // Ending the document also advances the generation, here from 2 to 3, but records no address.
    // So neither the document just ended nor the new number is answered until another commit.
    document.end();
    EXPECT_EQ(document.generation(), 3u);
    EXPECT_THAT(document.page_url_of(2), ErrorIs(stale));
    EXPECT_THAT(document.page_url_of(3), ErrorIs(stale));
}

// The origins the web view judges a web message's sender and a failed load by.
TEST(WebViewOrigins, AreSchemeHostAndPort) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"http://127.0.0.1:7777/", "http://127.0.0.1:7777/settings?x#y", true},
        {"http://127.0.0.1:7777/", "http://127.0.0.1:8080/", false},
        {"http://127.0.0.1/", "http://127.0.0.1:80/", true},
        {"http://127.0.0.1:7777/", "https://127.0.0.1:7777/", false},
        {"http://127.0.0.1:7777/", "http://localhost:7777/", false},
        {"tarnwick://localhost/index.html", "tarnwick://localhost/titlebar.js", true},
        {"tarnwick://localhost/", "tarnwick://other/", false},
        {"tarnwick://localhost/", "other://localhost/", false},
        {"about:blank", "about:blank", false},
        {"data:text/html,x", "data:text/html,x", false},
        {"not a url", "not a url", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.a) + " " + test.b);
        EXPECT_EQ(shell::same_origin(test.a, test.b), test.same);
    }
}

TEST(PageBridge, ThePageGlobalMustBeAPlainIdentifier) {
    // The name ends up between quotes in the script text, as the ending checked below shows, so
    // one containing a quote would break out of its string. The rule is narrower than JavaScript's
    // own: ä is a valid identifier there but is refused here.
    for (const char* name : {"", "1abc", "a-b", "a.b", "a\"b", "a b", "ä"}) {
        SCOPED_TRACE(name);
        const auto script = page_bridge::web_message_page_script(name);
        ASSERT_FALSE(script);
        EXPECT_THAT(script, ErrorIs("the page bridge's global \""s + name +
                                    "\" is not a plain script identifier"));
    }
    // The script's function is called with the name, which it defines on the window.
    const auto script = page_bridge::web_message_page_script("__TARN_BRIDGE$1");
    ASSERT_TRUE(script);
    EXPECT_TRUE(script->ends_with(R"(, "__TARN_BRIDGE$1");)"
                                  "\n"))
        << *script;
    EXPECT_NE(script->find("defineProperty(window, globalName, {"), std::string::npos);
}

// The expected order is the bridge, then the description's scripts in their given order. The limit
// to the top frame is written into the script itself: window.top === window is false in a child
// frame, so the wrapped body does nothing there. A script for all frames is passed on unchanged.
TEST(WebViewPages, TheBridgeComesFirstAndTopFrameScriptsRunOnlyThere) {
    WindowDescription description;
    description.url = "http://127.0.0.1:7777/";
    description.page_bridge_global = "__BRIDGE__";
    description.initialization_scripts = {{"mainFrame();", ScriptFrames::MainFrameOnly},
                                          {"everyFrame();", ScriptFrames::AllFrames}};
    description.waiting_page = "<p>waiting</p>";
    description.unreachable_page = "<p>unreachable</p>";
    description.stopped_page = "<p>stopped</p>";
    const auto pages = web_view_pages(description);
    ASSERT_THAT(pages, IsOk());
    EXPECT_EQ(pages->address, "http://127.0.0.1:7777/");
    ASSERT_EQ(pages->scripts.size(), 3u);
    EXPECT_EQ(pages->scripts[0], "if (window.top === window) {\n" +
                                     *page_bridge::web_message_page_script("__BRIDGE__") + "\n}\n");
    EXPECT_EQ(pages->scripts[1], "if (window.top === window) {\nmainFrame();\n}\n");
    EXPECT_EQ(pages->scripts[2], "everyFrame();");
    EXPECT_EQ(pages->waiting_page, "<p>waiting</p>");
    EXPECT_EQ(pages->unreachable_page, "<p>unreachable</p>");
    EXPECT_EQ(pages->stopped_page, "<p>stopped</p>");

    // The bridge script's own error has to come through unchanged, and no pages are made without
    // the bridge.
    description.page_bridge_global = "not-a-name";
    const auto refused = web_view_pages(description);
    ASSERT_FALSE(refused);
    EXPECT_THAT(
        refused,
        ErrorIs("the page bridge's global \"not-a-name\" is not a plain script identifier"));
}

TEST(WebViewLoader, IsLoadedFromTheProgramsFolderOnly) {
    const auto folder = executable_folder();
    ASSERT_THAT(folder, IsOk());
    const auto loaded = load_webview_loader(*folder);
    ASSERT_THAT(loaded, IsOk());
    EXPECT_NE(*loaded, nullptr);

    // A folder without the library: the current folder and PATH are never searched.
    const auto empty = std::filesystem::temp_directory_path() / "web-view-loader-test";
    // The folder has to exist and lack only the library, so that the failure is about the missing
    // file. Creating it again on a later run is no error.
    std::filesystem::create_directories(empty);
    const auto missing = load_webview_loader(empty);
    ASSERT_FALSE(missing);
    // The system's part of the message is built with the same helper rather than written out,
    // because Windows words its error texts in the user's language.
    EXPECT_THAT(missing, ErrorIs("cannot load the web view loader " +
                                 *win32_text::narrow((empty / L"WebView2Loader.dll").native()) +
                                 ": " + win32_text::system_error_text(ERROR_MOD_NOT_FOUND)));
}

// What the fake runtime was given, and what it answers.
struct FakeRuntime {
    int calls = 0;
    std::wstring data_folder;
    std::vector<std::wstring> schemes;
    BOOL secure = FALSE;
    BOOL authority = FALSE;
    std::vector<std::wstring> allowed_origins;
    // Win32 error 2 wrapped as an HRESULT is 0x80070002, the number the environment's failure
    // message is expected to show.
    HRESULT answer = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
};
// Global because the fake is handed over as a plain function pointer, which carries no state of
// its own. Tests assign a new FakeRuntime before use: the lists are appended to and the count goes
// up, so values from an earlier test would remain.
FakeRuntime fake;

// Takes the place of the loader's create function. It records what the options say through the
// same COM interfaces the runtime would query, then reports the outcome to the completion handler
// before returning.
HRESULT STDAPICALLTYPE
fake_create(PCWSTR /*browser_folder*/, PCWSTR data_folder, ICoreWebView2EnvironmentOptions* options,
            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
    ++fake.calls;
    // The marker tells a null folder, meaning the runtime's default, from an empty string.
    fake.data_folder = data_folder != nullptr ? data_folder : L"(none)";
    ComRef<ICoreWebView2EnvironmentOptions4> schemes;
    options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                            reinterpret_cast<void**>(schemes.put()));
    // Options that do not offer this interface leave the reference empty, and then no schemes are
    // recorded.
    if (schemes) {
        UINT32 count = 0;
        ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
        schemes->GetCustomSchemeRegistrations(&count, &registrations);
        for (UINT32 i = 0; i < count; ++i) {
            CoTaskText name;
            registrations[i]->get_SchemeName(name.put());
            fake.schemes.emplace_back(name.view());
            // These two hold a single value, so with several registrations the last one would win;
            // the tests register at most one.
            registrations[i]->get_TreatAsSecure(&fake.secure);
            registrations[i]->get_HasAuthorityComponent(&fake.authority);
            LPWSTR* origins = nullptr;
            UINT32 origin_count = 0;
            registrations[i]->GetAllowedOrigins(&origin_count, &origins);
            for (UINT32 j = 0; j < origin_count; ++j) {
                fake.allowed_origins.emplace_back(origins[j]);
                ::CoTaskMemFree(origins[j]);
            }
            ::CoTaskMemFree(origins);
            // The array comes with a reference to each registration, which the caller gives back
            // before freeing the array itself. The origin strings and their array above are
            // likewise the caller's to free.
            registrations[i]->Release();
        }
        ::CoTaskMemFree(registrations);
    }
    // The runtime answers later, on the main thread; here at once, which the environment must
    // take as well.
    done->Invoke(fake.answer, nullptr);
    // Says only that the request was accepted; whether an environment was made is what the handler
    // was told.
    return S_OK;
}

TEST(WebViewEnvironment, IsMadeOnceWithTheProfileFolderAndTheShellsOwnScheme) {
    fake = FakeRuntime{};
    WebViewEnvironment::Options options;
    options.data_folder = std::filesystem::path(L"C:\\users\\me\\AppData\\Local\\org.example.app");
    options.asset_scheme = "tarnwick";
    WebViewEnvironment environment(&fake_create, options);
    std::vector<std::string> answers;
    // Turns each outcome into text, so that the number of answers and their content can be
    // compared together.
    const auto record = [&](Result<ICoreWebView2Environment*> made) {
        answers.push_back(made ? "made" : made.error().message);
    };
    environment.when_ready(record);
    // The fake has already answered the first call by now, so this one is served from the
    // remembered outcome, and the count stays at 1.
    environment.when_ready(record);
    EXPECT_EQ(fake.calls, 1);
    EXPECT_EQ(fake.data_folder, L"C:\\users\\me\\AppData\\Local\\org.example.app");
    EXPECT_EQ(fake.schemes, std::vector<std::wstring>{L"tarnwick"});
    EXPECT_EQ(fake.secure, TRUE);
    EXPECT_EQ(fake.authority, TRUE);
    // Only the own origin's pages may make requests of the scheme that carry an origin.
    EXPECT_EQ(fake.allowed_origins, std::vector<std::wstring>{L"tarnwick://localhost"});
    // The runtime could not start: every window that waited hears why, and so does every later
    // one, without another try.
    const std::string failure = "the web view runtime could not start (HRESULT 0x80070002)";
    EXPECT_EQ(answers, (std::vector<std::string>{failure, failure}));
    environment.when_ready(record);
    EXPECT_EQ(answers.back(), failure);
    EXPECT_EQ(fake.calls, 1);
}

// The runtime that calls a handler is no C++: a handler that throws answers E_FAIL instead of
// unwinding into it, and one that returns keeps its answer.
TEST(ComCallback, AHandlerThatThrowsAnswersEFailAndOneThatReturnsKeepsItsAnswer) {
    using Handler = ICoreWebView2WebMessageReceivedEventHandler;
    // The null arguments passed to Invoke are fine here because neither handler looks at them.
    const auto throwing = make_callback<Handler, IID_ICoreWebView2WebMessageReceivedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) -> HRESULT {
            throw std::runtime_error("the handler failed");
        });
    EXPECT_EQ(throwing->Invoke(nullptr, nullptr), E_FAIL);
    // S_FALSE is a success code other than S_OK, so a wrapper that replaced the handler's answer
    // with a plain S_OK would be noticed.
    const auto returning = make_callback<Handler, IID_ICoreWebView2WebMessageReceivedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) -> HRESULT {
            return S_FALSE;
        });
    EXPECT_EQ(returning->Invoke(nullptr, nullptr), S_FALSE);
}

// With empty options the runtime gets a null data folder, recorded as the marker, and no custom
// scheme registration. The outcome is ignored, since only what was passed on matters.
TEST(WebViewEnvironment, WithoutAProfileFolderOrSchemeTheRuntimesDefaultsServe) {
    fake = FakeRuntime{};
    WebViewEnvironment environment(&fake_create, {});
    environment.when_ready([](Result<ICoreWebView2Environment*>) {});
    EXPECT_EQ(fake.data_folder, L"(none)");
    EXPECT_TRUE(fake.schemes.empty());
}

} // namespace
} // namespace shell::win32
