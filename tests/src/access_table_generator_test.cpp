// Tests of gen_access_table: the derivation rule, the emitted source, and the messages with
// which a malformed capability or catalogue fails the build (the tool itself is run for those).

#include "tests/support/process_runner.h"
#include "tools/gen_access_table/access_derivation.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using gen_access_table::DerivedGrant;
using gen_access_table::DerivedTable;
using gen_access_table::GeneratorError;
using gen_access_table::GrantKind;
using gen_access_table::PermissionCatalogue;
using tarnwick::testing::run_process;
using tarnwick::testing::TemporaryFolder;
using tarnwick::testing::write_file;
using Json = nlohmann::json;

const std::filesystem::path config_folder = TARNWICK_CONFIG_DIR;
const std::filesystem::path catalogue_file = config_folder / "permissions" / "core-window.json";
const std::filesystem::path capability_file = config_folder / "capabilities" / "main-window.json";
const std::filesystem::path generator = GEN_ACCESS_TABLE;

// Two namespaces whose permissions overlap in the commands they allow.
constexpr std::string_view two_namespaces[] = {
    R"({"namespace": "core:window", "permissions": {
          "allow-close": {"allow": ["close"]},
          "allow-resize": {"allow": ["set_size", "start_resize_dragging"]},
          "allow-sizing": {"allow": ["set_size", "set_min_size"]}}})",
    R"({"namespace": "window-state", "permissions": {
          "allow-save": {"allow": ["save_window_state"]}}})",
};

PermissionCatalogue test_catalogue() {
    PermissionCatalogue catalogue;
    for (auto text : two_namespaces) {
        auto parsed =
            gen_access_table::parse_permission_catalogue("catalogue.json", text, catalogue);
        EXPECT_TRUE(parsed.has_value()) << parsed.error().message();
    }
    return catalogue;
}

gen_access_table::Capability capability_from(const Json& value,
                                             const PermissionCatalogue& catalogue) {
    auto capability =
        gen_access_table::parse_capability("capability.json", value.dump(), catalogue);
    EXPECT_TRUE(capability.has_value()) << capability.error().message();
    return capability.value_or(gen_access_table::Capability{});
}

TEST(AccessTableGenerator, CommandNamesFollowTheNamespace) {
    struct Case {
        std::string_view permission_namespace;
        std::string_view command;
        std::string_view name;
    };
    const Case cases[] = {
        {"core:window", "close", "plugin:window|close"},
        {"core:window", "start_dragging", "plugin:window|start_dragging"},
        {"core:event", "listen", "plugin:event|listen"},
        {"window-state", "save_window_state", "plugin:window-state|save_window_state"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(gen_access_table::command_name(entry.permission_namespace, entry.command),
                  entry.name);
    }
}

TEST(AccessTableGenerator, TheProgramsCapabilityDerivesFourCommandsWithLocalThenRemoteGrants) {
    PermissionCatalogue catalogue;
    ASSERT_TRUE(gen_access_table::read_permission_catalogue(catalogue_file, catalogue));
    auto capability = gen_access_table::read_capability(capability_file, catalogue);
    ASSERT_TRUE(capability.has_value()) << capability.error().message();
    auto table = gen_access_table::derive_access_table(std::span(&*capability, 1));
    ASSERT_TRUE(table.has_value()) << table.error().message();

    const std::vector<DerivedGrant> grants = {
        {GrantKind::Local, "", {"main"}, {}},
        {GrantKind::Remote, "http://127.0.0.1:*/*", {"main"}, {}},
    };
    const DerivedTable expected = {
        {"plugin:window|close", grants},
        {"plugin:window|minimize", grants},
        {"plugin:window|start_dragging", grants},
        {"plugin:window|toggle_maximize", grants},
    };
    EXPECT_EQ(*table, expected);
}

TEST(AccessTableGenerator, EveryPageContextGetsOneGrantPerCommandInCapabilityOrder) {
    auto catalogue = test_catalogue();
    // Two permissions both allow set_size: the command still gets one grant per context.
    auto remote_only =
        capability_from({{"identifier", "settings"},
                         {"description", ""},
                         {"local_pages", false},
                         {"remote_url_patterns", {"https://b.example/*", "https://a.example/*"}},
                         {"windows", {"settings-*"}},
                         {"webviews", {"pane"}},
                         {"permissions", {"core:window:allow-sizing", "core:window:allow-resize"}}},
                        catalogue);
    auto local_only =
        capability_from({{"identifier", "state"},
                         {"description", ""},
                         {"local_pages", true},
                         {"remote_url_patterns", Json::array()},
                         {"windows", {"main", "other"}},
                         {"webviews", Json::array()},
                         {"permissions", {"window-state:allow-save", "core:window:allow-sizing"}}},
                        catalogue);
    const gen_access_table::Capability capabilities[] = {remote_only, local_only};
    auto table = gen_access_table::derive_access_table(capabilities);
    ASSERT_TRUE(table.has_value()) << table.error().message();

    const DerivedGrant remote_b{GrantKind::Remote, "https://b.example/*", {"settings-*"}, {"pane"}};
    const DerivedGrant remote_a{GrantKind::Remote, "https://a.example/*", {"settings-*"}, {"pane"}};
    const DerivedGrant local{GrantKind::Local, "", {"main", "other"}, {}};
    const DerivedTable expected = {
        {"plugin:window-state|save_window_state", {local}},
        {"plugin:window|set_min_size", {remote_b, remote_a, local}},
        {"plugin:window|set_size", {remote_b, remote_a, local}},
        {"plugin:window|start_resize_dragging", {remote_b, remote_a}},
    };
    EXPECT_EQ(*table, expected);
}

TEST(AccessTableGenerator, TwoCapabilitiesMayNotShareAnIdentifier) {
    auto catalogue = test_catalogue();
    Json value = {{"identifier", "main-window"},
                  {"description", ""},
                  {"local_pages", true},
                  {"remote_url_patterns", Json::array()},
                  {"windows", {"main"}},
                  {"webviews", Json::array()},
                  {"permissions", {"core:window:allow-close"}}};
    auto first = gen_access_table::parse_capability("first.json", value.dump(), catalogue);
    auto second = gen_access_table::parse_capability("second.json", value.dump(), catalogue);
    ASSERT_TRUE(first && second);
    const gen_access_table::Capability capabilities[] = {*first, *second};
    auto table = gen_access_table::derive_access_table(capabilities);
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(
        table.error(),
        (GeneratorError{"second.json",
                        "the identifier \"main-window\" is already the identifier of first.json"}));
}

TEST(AccessTableGenerator, EmittedLiteralsKeepEveryByteOfThePatterns) {
    // A quote, a backslash, a control character, a byte of UTF-8 followed by a digit (which a
    // hexadecimal escape would swallow) and a run of question marks (a trigraph to older
    // compilers) must all survive as written.
    const DerivedTable table = {
        {"plugin:window|close",
         {{GrantKind::Remote,
           "http://h/\"q\"\\x\t\xc3\xa9"
           "9?\?=",
           {"f\xc3\xaanetre"},
           {}}}},
    };
    auto source = gen_access_table::emit_access_table_source(table, {});
    EXPECT_NE(source.find(R"("http://h/\"q\"\\x\011\303\2519\?\?=")"), std::string::npos) << source;
    EXPECT_NE(source.find(R"({"f\303\252netre"})"), std::string::npos) << source;
    EXPECT_NE(source.find(R"({"plugin:window|close", grants_0})"), std::string::npos) << source;
}

// Running the tool on malformed files.

std::string capability_text(const std::function<void(Json&)>& change) {
    Json value = Json::parse(tarnwick::testing::read_file(capability_file));
    change(value);
    return value.dump(2);
}

struct ToolRun {
    int exit_status;
    std::string standard_error;
    bool wrote_output;
};

class AccessTableGeneratorTool : public ::testing::Test {
protected:
    std::filesystem::path output() const { return m_folder.path() / "out" / "table.cpp"; }

    std::filesystem::path write(const std::string& name, const std::string& text) const {
        auto file = m_folder.path() / name;
        write_file(file, text);
        return file;
    }

    ToolRun run(const std::vector<std::filesystem::path>& catalogues,
                const std::vector<std::filesystem::path>& capabilities) const {
        std::vector<std::string> arguments;
        for (const auto& file : catalogues) {
            arguments.emplace_back("--catalogue");
            arguments.push_back(file.string());
        }
        arguments.emplace_back("--output");
        arguments.push_back(output().string());
        for (const auto& file : capabilities)
            arguments.push_back(file.string());
        std::filesystem::create_directories(output().parent_path());
        auto result = run_process(generator, arguments);
        return {result.exit_status, result.standard_error, std::filesystem::exists(output())};
    }

    // Runs the tool on one capability file with the program's catalogue.
    ToolRun run_capability(const std::filesystem::path& file) const {
        return run({catalogue_file}, {file});
    }

private:
    TemporaryFolder m_folder;
};

TEST_F(AccessTableGeneratorTool, WritesTheTableForTheProgramsCapability) {
    auto result = run_capability(capability_file);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, "");
    ASSERT_TRUE(result.wrote_output);
    auto source = tarnwick::testing::read_file(output());
    EXPECT_NE(source.find("//   " + capability_file.string() + "\n"), std::string::npos);
    EXPECT_NE(
        source.find("{shell::GrantKind::Remote, \"http://127.0.0.1:*/*\", label_patterns_0, {}}"),
        std::string::npos)
        << source;
}

TEST_F(AccessTableGeneratorTool, MalformedCapabilityFailsNamingTheFileAndTheProblem) {
    struct Case {
        std::string name;
        std::string text;
        std::string problem;
    };
    auto with = [](const char* member, Json value) {
        return capability_text([&](Json& capability) { capability[member] = value; });
    };
    auto without = [](const char* member) {
        return capability_text([&](Json& capability) { capability.erase(member); });
    };
    const Case cases[] = {
        {"truncated JSON", R"({"identifier": "main-window",)",
         "not valid JSON: parse error at line 1, column 30: syntax error while parsing object key "
         "- "
         "unexpected end of input; expected string literal"},
        {"comment", "{ // the main window\n}",
         "not valid JSON: parse error at line 1, column 3: syntax error while parsing object key - "
         "invalid literal; last read: '{ /'; expected string literal"},
        {"empty file", "",
         "not valid JSON: parse error at line 1, column 1: syntax error while parsing value - "
         "unexpected end of input; expected '[', '{', or a literal"},
        {"member twice", R"({"windows": ["main"], "windows": ["other"]})",
         "member \"windows\" appears twice in one object"},
        {"array at the top", R"(["main"])", "the capability must be a JSON object, not an array"},
        {"misspelt member",
         capability_text([](Json& capability) { capability["web_views"] = Json::array(); }),
         "unknown member \"web_views\""},
        {"missing identifier", without("identifier"), "missing member \"identifier\""},
        {"missing description", without("description"), "missing member \"description\""},
        {"missing local_pages", without("local_pages"), "missing member \"local_pages\""},
        {"missing remote_url_patterns", without("remote_url_patterns"),
         "missing member \"remote_url_patterns\""},
        {"missing windows", without("windows"), "missing member \"windows\""},
        {"missing webviews", without("webviews"), "missing member \"webviews\""},
        {"missing permissions", without("permissions"), "missing member \"permissions\""},
        {"identifier a number", with("identifier", 7),
         "member \"identifier\" must be a string, not a number"},
        {"identifier with spaces", with("identifier", "Main Window"),
         "member \"identifier\" must be lower-case letters, digits and hyphens, not \"Main "
         "Window\""},
        {"empty identifier", with("identifier", ""),
         R"(member "identifier" must be lower-case letters, digits and hyphens, not "")"},
        {"description null", with("description", nullptr),
         "member \"description\" must be a string, not a null"},
        {"local_pages a string", with("local_pages", "yes"),
         "member \"local_pages\" must be true or false, not a string"},
        {"remote pattern a string", with("remote_url_patterns", "http://127.0.0.1:*/*"),
         "member \"remote_url_patterns\" must be an array of strings, not a string"},
        {"remote pattern not a string", with("remote_url_patterns", {"http://127.0.0.1:*/*", 7777}),
         "member \"remote_url_patterns\" must hold only strings, but element 1 is a number"},
        {"remote pattern an object",
         with("remote_url_patterns", Json::array({Json{{"hostname", "127.0.0.1"}}})),
         "member \"remote_url_patterns\" must hold only strings, but element 0 is an object"},
        {"empty remote pattern", with("remote_url_patterns", {""}),
         "member \"remote_url_patterns\" holds an empty string at element 0"},
        {"windows an object", with("windows", Json::object()),
         "member \"windows\" must be an array of strings, not an object"},
        {"window label null", with("windows", Json::array({nullptr})),
         "member \"windows\" must hold only strings, but element 0 is a null"},
        {"webviews a boolean", with("webviews", false),
         "member \"webviews\" must be an array of strings, not a boolean"},
        {"permission not a string", with("permissions", {"core:window:allow-close", true}),
         "member \"permissions\" must hold only strings, but element 1 is a boolean"},
        {"unknown permission", with("permissions", {"core:window:allow-fly"}),
         "permission \"core:window:allow-fly\" is not in the permission catalogue of the "
         "namespace \"core:window\""},
        {"permission of the event namespace", with("permissions", {"core:event:allow-listen"}),
         "permission \"core:event:allow-listen\" is of the namespace \"core:event\", which the "
         "permission catalogue does not hold"},
        {"default set", with("permissions", {"core:window:default"}),
         "permission \"core:window:default\" is not in the permission catalogue of the namespace "
         "\"core:window\""},
        {"permission of the window-state plugin",
         with("permissions", {"window-state:allow-save-window-state"}),
         "permission \"window-state:allow-save-window-state\" is of the namespace "
         "\"window-state\", which the permission catalogue does not hold"},
        {"unqualified permission", with("permissions", {"allow-close"}),
         "permission \"allow-close\" must be written with its namespace, as "
         "\"namespace:permission\""},
        {"permission without a name", with("permissions", {"core:window:"}),
         "permission \"core:window:\" must be written with its namespace, as "
         "\"namespace:permission\""},
        {"permission listed twice",
         with("permissions", {"core:window:allow-close", "core:window:allow-close"}),
         "permission \"core:window:allow-close\" is listed twice"},
        {"no page", capability_text([](Json& capability) {
             capability["local_pages"] = false;
             capability["remote_url_patterns"] = Json::array();
         }),
         "the capability applies to no page: \"local_pages\" is false and "
         "\"remote_url_patterns\" is empty"},
        {"no window", with("windows", Json::array()),
         "the capability covers no window or web view: \"windows\" and \"webviews\" are both "
         "empty"},
        {"no permission", with("permissions", Json::array()),
         "the capability grants nothing: \"permissions\" is empty"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto file = write("capability.json", entry.text);
        auto result = run_capability(file);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, file.string() + ": error: " + entry.problem + "\n");
        EXPECT_FALSE(result.wrote_output);
    }
}

TEST_F(AccessTableGeneratorTool, MalformedCatalogueFailsNamingTheFileAndTheProblem) {
    struct Case {
        std::string name;
        std::string text;
        std::string problem;
    };
    const Case cases[] = {
        {"not an object", "\"core:window\"",
         "the permission catalogue must be a JSON object, not a string"},
        {"missing namespace", R"({"permissions": {}})", "missing member \"namespace\""},
        {"namespace with a capital", R"({"namespace": "Core:window", "permissions": {}})",
         "member \"namespace\" must be lower-case names joined by colons, such as "
         "\"core:window\", not \"Core:window\""},
        {"namespace with an empty part", R"({"namespace": "core::window", "permissions": {}})",
         "member \"namespace\" must be lower-case names joined by colons, such as "
         "\"core:window\", not \"core::window\""},
        {"permissions an array", R"({"namespace": "core:window", "permissions": []})",
         "member \"permissions\" must be an object, not an array"},
        {"permission name with underscores",
         R"({"namespace": "core:window", "permissions": {"allow_close": {"allow": ["close"]}}})",
         "permission \"allow_close\" must be a lower-case name with hyphens, such as "
         "\"allow-close\""},
        {"permission a list",
         R"({"namespace": "core:window", "permissions": {"allow-close": ["close"]}})",
         "permission \"allow-close\": must be an object, not an array"},
        {"denying permission",
         R"({"namespace": "core:window", "permissions": {"deny-close": {"deny": ["close"]}}})",
         R"(permission "deny-close": unknown member "deny")"},
        {"permission allowing nothing",
         R"({"namespace": "core:window", "permissions": {"allow-close": {"allow": []}}})",
         "permission \"allow-close\": allows no command"},
        {"command not a string",
         R"({"namespace": "core:window", "permissions": {"allow-close": {"allow": [1]}}})",
         "permission \"allow-close\": member \"allow\" must hold only strings, but element 0 is a "
         "number"},
        {"command in kebab case",
         R"({"namespace": "core:window", "permissions": {"allow-drag": {"allow": ["start-dragging"]}}})",
         "permission \"allow-drag\": the command \"start-dragging\" is not a lower-case name with "
         "underscores"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto file = write("catalogue.json", entry.text);
        auto result = run({file}, {capability_file});
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, file.string() + ": error: " + entry.problem + "\n");
        EXPECT_FALSE(result.wrote_output);
    }
}

TEST_F(AccessTableGeneratorTool, ANamespaceDefinedTwiceFailsOnTheSecondFile) {
    auto second = write("again.json", tarnwick::testing::read_file(catalogue_file));
    auto result = run({catalogue_file, second}, {capability_file});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error,
              second.string() +
                  ": error: the namespace \"core:window\" is defined a second time\n");
    EXPECT_FALSE(result.wrote_output);
}

TEST_F(AccessTableGeneratorTool, AMissingFileFailsNamingIt) {
    auto missing = output().parent_path() / "missing.json";
    auto result = run_capability(missing);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error,
              missing.string() + ": error: cannot be read: No such file or directory\n");
    EXPECT_FALSE(result.wrote_output);
}

TEST_F(AccessTableGeneratorTool, AFailureLeavesTheEarlierOutputAsItWas) {
    ASSERT_EQ(run_capability(capability_file).exit_status, 0);
    auto before = tarnwick::testing::read_file(output());
    auto broken = write("broken.json", capability_text([](Json& capability) {
                            capability["permissions"] = {"core:window:allow-clsoe"};
                        }));
    auto result = run_capability(broken);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(tarnwick::testing::read_file(output()), before);
}

TEST_F(AccessTableGeneratorTool, AWrongCommandLineShowsTheUsage) {
    const std::vector<std::vector<std::string>> command_lines = {
        {},
        {capability_file.string()},
        {"--output"},
        {"--catalogue", catalogue_file.string(), "--outptu", "x.cpp", capability_file.string()},
    };
    for (const auto& arguments : command_lines) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        auto result = run_process(generator, arguments);
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.standard_error,
                  "usage: gen_access_table --catalogue <file.json>... --output <file.cpp> "
                  "<capability.json>...\n");
    }
}

} // namespace
