// gen_asset_table: keys, compression, the refusals of its library and of the tool itself.
#include "shell/assets/embedded_asset_table.h"
#include "tests/support/process_runner.h"
#include "tools/gen_asset_table/asset_table_generation.h"

#include <gtest/gtest.h>

namespace gen_asset_table {
namespace {

using tarnwick::testing::run_process;
using tarnwick::testing::TemporaryFolder;
using tarnwick::testing::write_file;

TEST(AssetTableGenerator, KeysArePathsInsideTheFolderWithOneLeadingSlash) {
    struct Case {
        const char* file;
        const char* key;
    };
    const Case cases[] = {
        {"ui/index.html", "/index.html"},
        {"ui/./titlebar.js", "/titlebar.js"},
        {"ui/css/site.css", "/css/site.css"},
        {"ui/x/../page.html", "/page.html"},
        {"ui/caf\xC3\xA9.html", "/caf\xC3\xA9.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto key = asset_key("ui", c.file);
        ASSERT_TRUE(key.has_value()) << key.error().message();
        EXPECT_EQ(*key, c.key);
    }
    struct Refusal {
        const char* file;
        const char* message;
    };
    const Refusal refusals[] = {
        {"other/index.html", "other/index.html: error: is not inside ui"},
        {"ui/../index.html", "ui/../index.html: error: is not inside ui"},
        {"ui", "ui: error: is not a file inside ui"},
        {"ui/bad\xFF.html", "ui/bad\xFF.html: error: has a name that is not UTF-8"},
        {"ui/tab\there.html", "ui/tab\there.html: error: has a control character in its name"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.file);
        const auto key = asset_key("ui", r.file);
        ASSERT_FALSE(key.has_value());
        EXPECT_EQ(key.error().message(), r.message);
    }
}

TEST(AssetTableGenerator, CompressedStreamsDecompressToTheSameBytes) {
    std::string every_byte;
    for (int i = 0; i < 256; ++i) {
        every_byte += static_cast<char>(i);
    }
    for (const std::string& bytes :
         {std::string(), std::string("a"), every_byte, std::string(20000, 'x') + every_byte}) {
        SCOPED_TRACE(bytes.size());
        const std::string stream = compress(bytes);
        const auto back = shell::decompress_brotli(
            {reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()});
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(std::string(back->begin(), back->end()), bytes);
    }
}

TEST(AssetTableGenerator, TheTableKeepsTheOrderAndHashesOnlyScripts) {
    const TemporaryFolder folder;
    write_file(folder.path() / "ui/b.js", "b();\r\n");
    write_file(folder.path() / "ui/a.html", "<p>a</p>\r\n");
    write_file(folder.path() / "ui/c.js", "c();\n");
    const std::vector<std::filesystem::path> files{
        folder.path() / "ui/b.js", folder.path() / "ui/a.html", folder.path() / "ui/c.js"};
    const auto table = build_asset_table(folder.path() / "ui", files);
    ASSERT_TRUE(table.has_value()) << table.error().message();
    ASSERT_EQ(table->assets.size(), 3U);
    EXPECT_EQ(table->assets[0].key, "/b.js");
    EXPECT_EQ(table->assets[1].key, "/a.html");
    EXPECT_EQ(table->assets[2].key, "/c.js");
    EXPECT_EQ(table->assets[1].original_size, 10U);
    EXPECT_EQ(table->script_hashes, (std::vector<std::string>{script_source_hash("b();\n"),
                                                              script_source_hash("c();\n")}));
    // SHA-256 of "b();\n", from `printf 'b();\n' | openssl dgst -sha256 -binary | base64`.
    EXPECT_EQ(table->script_hashes[0], "'sha256-popPiiRBCdgYwH+nAMf6kvGXbEfULX6IwPnhJLKXbzk='");
}

TEST(AssetTableGenerator, RefusesAFileTwiceAMissingFileAndNoFiles) {
    const TemporaryFolder folder;
    const auto ui = folder.path() / "ui";
    write_file(ui / "index.html", "x");
    const std::vector<std::filesystem::path> twice{ui / "index.html", ui / "./index.html"};
    const auto doubled = build_asset_table(ui, twice);
    ASSERT_FALSE(doubled.has_value());
    EXPECT_EQ(doubled.error().message(),
              (ui / "./index.html").string() +
                  ": error: is the second file with the key /index.html");

    const std::vector<std::filesystem::path> missing{ui / "missing.js"};
    const auto absent = build_asset_table(ui, missing);
    ASSERT_FALSE(absent.has_value());
    EXPECT_EQ(absent.error().message(), (ui / "missing.js").string() + ": error: cannot be opened");

    const auto none = build_asset_table(ui, {});
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().message(), ui.string() + ": error: no asset files were given");
}

TEST(AssetTableGenerator, TheToolStopsTheBuildWithOneLineAndLeavesTheOutput) {
    const TemporaryFolder folder;
    const auto ui = folder.path() / "ui";
    write_file(ui / "index.html", "x");
    const auto output = folder.path() / "table.cpp";
    write_file(output, "// the last good table\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"--folder", ui.string(), "--name", "t::table", "--output", output.string(),
          (ui / "missing.html").string()},
         1,
         (ui / "missing.html").string() + ": error: cannot be opened\n"},
        {{"--folder", ui.string(), "--name", "t::table", "--output", output.string(),
          (folder.path() / "outside.html").string()},
         1,
         (folder.path() / "outside.html").string() + ": error: is not inside " + ui.string() +
             "\n"},
        {{"--folder", ui.string(), "--name", "t::2nd", "--output", output.string(),
          (ui / "index.html").string()},
         2,
         "gen_asset_table: not a C++ qualified name: t::2nd\n"},
        {{"--folder", ui.string(), "--output", output.string(), (ui / "index.html").string()},
         2,
         "usage: gen_asset_table --folder <folder> --name <C++ name> --output <file.cpp> "
         "<file>...\n"},
        {{"--folder", ui.string(), "--name", "t::table", "--output", output.string(), "--level",
          "5", (ui / "index.html").string()},
         2,
         "usage: gen_asset_table --folder <folder> --name <C++ name> --output <file.cpp> "
         "<file>...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto result = run_process(GEN_ASSET_TABLE, c.arguments);
        EXPECT_EQ(result.exit_status, c.status);
        EXPECT_EQ(result.standard_error, c.message);
        EXPECT_EQ(tarnwick::testing::read_file(output), "// the last good table\n");
    }

    const auto made =
        run_process(GEN_ASSET_TABLE, {"--folder", ui.string(), "--name", "t::table", "--output",
                                      output.string(), (ui / "index.html").string()});
    EXPECT_EQ(made.exit_status, 0) << made.standard_error;
    EXPECT_NE(tarnwick::testing::read_file(output).find("{\"/index.html\", {asset_0, "),
              std::string::npos);
}

} // namespace
} // namespace gen_asset_table
