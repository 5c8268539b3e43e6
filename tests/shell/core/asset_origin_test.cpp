// The shell's own origin: how a request's path becomes an asset key, what the origin answers,
// and the Local grant its pages get.
#include "shell/core/app.h"
#include "shell/core/asset_origin.h"
#include "shell/headless/window.h"
#include "tests/support/result_matchers.h"

#include <gtest/gtest.h>
#include <map>

namespace shell {
namespace {

using test_support::ErrorIs;
using test_support::IsOk;

// A front end held as plain text, which counts the keys it is asked for.
class FakeProvider final : public AssetProvider {
public:
    explicit FakeProvider(std::map<std::string, std::string, std::less<>> files)
        : m_files(std::move(files)) {}

    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
        asked.emplace_back(key);
        const auto found = m_files.find(key);
        if (found == m_files.end()) {
            return std::nullopt;
        }
        return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
    }
    std::span<const Asset> list() const override { return {}; }
    PageHashes hashes_for_page(std::string_view) const override { return {}; }

    mutable std::vector<std::string> asked;

private:
    std::map<std::string, std::string, std::less<>> m_files;
};

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(AssetOrigin, RequestPathsBecomeKeysInTheOrderTheyAreTried) {
    struct Case {
        const char* path;
        std::array<std::string, 4> keys;
    };
    const Case cases[] = {
        {"", {"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"}},
        {"/", {"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"}},
        {"/about", {"/about", "/about.html", "/about/index.html", "/index.html"}},
        // One trailing "/" goes, and only one.
        {"/docs/", {"/docs", "/docs.html", "/docs/index.html", "/index.html"}},
        {"/docs//", {"/docs/", "/docs/.html", "/docs//index.html", "/index.html"}},
        {"//", {"/", "/.html", "//index.html", "/index.html"}},
        // Percent-decoding after the trailing "/" is gone: an encoded "/" stays.
        {"/docs%2F", {"/docs/", "/docs/.html", "/docs//index.html", "/index.html"}},
        {"/%74itlebar%2ejs",
         {"/titlebar.js", "/titlebar.js.html", "/titlebar.js/index.html", "/index.html"}},
        {"/caf%C3%A9", {"/café", "/café.html", "/café/index.html", "/index.html"}},
        // Ill-formed UTF-8: one U+FFFD for each maximal subpart.
        {"/a%FFb", {"/a\uFFFDb", "/a\uFFFDb.html", "/a\uFFFDb/index.html", "/index.html"}},
        {"/%E2%82", {"/\uFFFD", "/\uFFFD.html", "/\uFFFD/index.html", "/index.html"}},
        {"/%C0%AF",
         {"/\uFFFD\uFFFD", "/\uFFFD\uFFFD.html", "/\uFFFD\uFFFD/index.html", "/index.html"}},
        // A "%" without two hex digits is kept; a decoded NUL is a byte like any other.
        {"/100%", {"/100%", "/100%.html", "/100%/index.html", "/index.html"}},
        {"/a%00",
         {std::string("/a\0", 3), std::string("/a\0.html", 8), std::string("/a\0/index.html", 14),
          "/index.html"}},
        // No dot segment is resolved here: the URL parser did that, and keys are exact.
        {"/..%2Ftitlebar.js",
         {"/../titlebar.js", "/../titlebar.js.html", "/../titlebar.js/index.html", "/index.html"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(candidate_keys(c.path), c.keys);
    }
}

TEST(AssetOrigin, RequestsAreAnsweredWithTheFirstKeyTheProviderHas) {
    const FakeProvider provider({{"/index.html", "start"},
                                 {"/about.html", "about"},
                                 {"/docs/index.html", "docs"},
                                 {"/app.js", "script"},
                                 {"/café.css", "style"},
                                 {"/logo", "no extension"}});
    struct Case {
        const char* address;
        std::uint16_t status;
        const char* content_type;
        const char* body;
    };
    const Case cases[] = {
        {"app://localhost/", 200, "text/html", "start"},
        {"app://localhost", 200, "text/html", "start"},
        {"app://localhost/about", 200, "text/html", "about"},
        {"app://localhost/about/", 200, "text/html", "about"},
        {"app://localhost/about.html", 200, "text/html", "about"},
        {"app://localhost/docs", 200, "text/html", "docs"},
        {"app://localhost/docs/", 200, "text/html", "docs"},
        {"app://localhost/app.js?v=2#top", 200, "text/javascript", "script"},
        {"app://localhost/caf%C3%A9.css", 200, "text/css", "style"},
        {"app://localhost/logo", 200, "application/octet-stream", "no extension"},
        // Keys are exact: another case or an unknown path ends at the start page.
        {"app://localhost/APP.JS", 200, "text/html", "start"},
        {"app://localhost/nothing/here", 200, "text/html", "start"},
        {"app://localhost/app%FF.js", 200, "text/html", "start"},
        // The URL parser resolves dot segments, "%2e" ones too, before the path is mapped.
        {"app://localhost/x/../app.js", 200, "text/javascript", "script"},
        {"app://localhost/x/%2e%2E/app.js", 200, "text/javascript", "script"},
        {"app://localhost/..%2Fapp.js", 200, "text/html", "start"},
        // Only "localhost", without port or user, is the own origin.
        {"app://example.com/app.js", 404, "text/plain", "Not found"},
        {"app://localhost:8080/app.js", 404, "text/plain", "Not found"},
        {"app://user@localhost/app.js", 404, "text/plain", "Not found"},
        {"other://localhost/app.js", 404, "text/plain", "Not found"},
        {"app:app.js", 404, "text/plain", "Not found"},
        {"not a URL", 404, "text/plain", "Not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto response = respond_to_asset_request(provider, "app", c.address);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.content_type, c.content_type);
        EXPECT_EQ(text_of(response.body), c.body);
    }

    // Nothing at all: not found, after the four keys were tried in order.
    const FakeProvider empty({});
    const auto response = respond_to_asset_request(empty, "app", "app://localhost/docs/");
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(empty.asked,
              (std::vector<std::string>{"/docs", "/docs.html", "/docs/index.html", "/index.html"}));
}

TEST(AssetOrigin, OnlySchemesNoWebViewGivesAMeaningToCanBeTheShells) {
    for (const char* scheme : {"app", "tarnwick", "x", "my-app.v2+local"}) {
        SCOPED_TRACE(scheme);
        EXPECT_TRUE(is_valid_asset_scheme(scheme));
    }
    for (const char* scheme : {"", "http", "https", "file", "about", "blob", "data", "javascript",
                               "ws", "App", "1app", "-app", "app:", "a b", "app/x"}) {
        SCOPED_TRACE(scheme);
        EXPECT_FALSE(is_valid_asset_scheme(scheme));
    }
}

constexpr std::string_view main_label[] = {"main"};
constexpr GrantDescription local_grant[] = {{GrantKind::Local, "", main_label, {}}};
constexpr CommandDescription local_commands[] = {
    {"plugin:window|minimize", local_grant},
    {"plugin:window|toggle_maximize", local_grant},
};

class OwnOrigin : public ::testing::Test {
protected:
    // An app whose access table grants two window commands to local pages only.
    Result<std::unique_ptr<App>> build(std::unique_ptr<AssetProvider> assets, std::string scheme) {
        auto table = compile_access_table({local_commands, {}});
        EXPECT_TRUE(table.has_value());
        AppConfig config;
        config.settings.identifier = "org.example.test";
        config.access = std::move(*table);
        config.assets = std::move(assets);
        config.asset_scheme = std::move(scheme);
        return AppBuilder(display.factory()).build(std::move(config));
    }
    // How the page's promise settled: "resolved <JSON>" or "rejected <message>".
    std::string send(const char* command, const char* page) {
        const auto reply = display.window("main")->page_sends(command, page);
        if (!reply) {
            return "no reply";
        }
        return *reply ? "resolved " + **reply : "rejected " + reply->error().message;
    }

    headless::Display display;
};

TEST_F(OwnOrigin, ItsPagesHaveTheLocalGrantAndOtherPagesDoNot) {
    auto app = build(std::make_unique<FakeProvider>(
                         std::map<std::string, std::string, std::less<>>{{"/index.html", "start"}}),
                     "app");
    ASSERT_THAT(app, IsOk());
    ASSERT_TRUE(WindowBuilder(**app, "main", (*app)->asset_url("/")).build());
    // The scheme reaches the backend before the first window.
    ASSERT_GE(display.calls.size(), 3U);
    EXPECT_EQ(std::vector<std::string>(display.calls.begin(), display.calls.begin() + 3),
              (std::vector<std::string>{"open", "register_asset_scheme app", "create main"}));
    EXPECT_EQ(display.window("main")->description().url, "app://localhost/");
    EXPECT_EQ((*app)->asset_url("titlebar.js"), "app://localhost/titlebar.js");

    EXPECT_EQ(send("plugin:window|toggle_maximize", "app://localhost/"), "resolved null");
    EXPECT_EQ((*app)->window("main")->is_maximized(), true);
    EXPECT_EQ(send("plugin:window|minimize", "app://localhost/deep/page?q#f"), "resolved null");
    EXPECT_EQ((*app)->window("main")->is_minimized(), true);

    struct Case {
        const char* command;
        const char* page;
        const char* refusal;
    };
    const Case refused[] = {
        // The program declares no commands: its own pages hear that a name is unknown.
        {"x", "app://localhost/", "Command x not found"},
        {"window|close", "app://localhost/index.html", "Command window|close not found"},
        {"plugin:window|close", "app://localhost/",
         "Command plugin:window|close not allowed by ACL"},
        // Anything else is a remote page, which this table grants nothing.
        {"x", "http://127.0.0.1:7777/", "Command x not allowed by ACL"},
        {"plugin:window|minimize", "app://localhost:1/",
         "Command plugin:window|minimize not allowed by ACL"},
        {"plugin:window|minimize", "app://elsewhere/",
         "Command plugin:window|minimize not allowed by ACL"},
        {"plugin:window|minimize", "other://localhost/",
         "Command plugin:window|minimize not allowed by ACL"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.command) + " from " + c.page);
        EXPECT_EQ(send(c.command, c.page), std::string("rejected ") + c.refusal);
    }

    // What the backend asks for addresses of the scheme goes to the provider.
    ASSERT_TRUE(display.asset_handler);
    const auto response = display.asset_handler("app://localhost/anything");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(text_of(response.body), "start");
}

TEST_F(OwnOrigin, WithoutAProviderOrASchemeThereIsNone) {
    struct Case {
        bool provider;
        const char* scheme;
    };
    for (const auto& c : {Case{false, "app"}, Case{true, ""}}) {
        SCOPED_TRACE(c.scheme);
        display.calls.clear();
        auto app = build(c.provider ? std::make_unique<FakeProvider>(
                                          std::map<std::string, std::string, std::less<>>{})
                                    : nullptr,
                         c.scheme);
        ASSERT_THAT(app, IsOk());
        EXPECT_EQ((*app)->asset_url("/"), "");
        ASSERT_TRUE(WindowBuilder(**app, "main", "app://localhost/").build());
        ASSERT_GE(display.calls.size(), 2U);
        EXPECT_EQ(std::vector<std::string>(display.calls.begin(), display.calls.begin() + 2),
                  (std::vector<std::string>{"open", "create main"}));
        EXPECT_EQ(send("plugin:window|minimize", "app://localhost/"),
                  "rejected Command plugin:window|minimize not allowed by ACL");
    }
}

TEST_F(OwnOrigin, ABadSchemeOrARefusedRegistrationStopsTheBuild) {
    const auto provider = [] {
        return std::make_unique<FakeProvider>(std::map<std::string, std::string, std::less<>>{});
    };
    auto https = build(provider(), "https");
    ASSERT_THAT(https, ErrorIs("\"https\" cannot be the scheme of the shell's own origin"));
    // Refused before the backend is even opened.
    EXPECT_TRUE(display.calls.empty());

    display.failing_operations.emplace("register_asset_scheme", Error{"no schemes here"});
    auto refused = build(provider(), "app");
    ASSERT_THAT(refused, ErrorIs("no schemes here"));
}

} // namespace
} // namespace shell
