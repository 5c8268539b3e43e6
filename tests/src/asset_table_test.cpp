// The program's embedded asset table, as it was generated from ui/ and compiled in: what the
// provider gives back, the script's content-security hash, and what the shell's own origin
// serves for a request.
#include "shell/assets/embedded_asset_table.h"
#include "shell/core/asset_origin.h"
#include "src/asset_table.h"
#include "src/title_bar_script.h"
#include "tools/gen_asset_table/asset_table_generation.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <string>

namespace tarnwick {
namespace {

std::string read_source_file(const std::string& relative) {
    const std::string path = std::string(TARNWICK_SOURCE_DIR) + "/" + relative;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<std::string> get_text(const shell::AssetProvider& provider, std::string_view key) {
    auto bytes = provider.get(key);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

// The hash computed here with OpenSSL, apart from the generator's GLib: SHA-256 of the text
// with LF line ends, Base64 with padding.
std::string openssl_script_hash(std::string text) {
    std::string lf;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            lf += text[i];
        }
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(lf.data()), lf.size(), digest);
    unsigned char base64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    const int length = EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" +
           std::string(reinterpret_cast<const char*>(base64), static_cast<std::size_t>(length)) +
           "'";
}

TEST(EmbeddedAssetTable, HoldsTheScriptThenThePageCompressed) {
    const auto& table = embedded_asset_table();
    ASSERT_EQ(table.assets.size(), 2U);
    EXPECT_EQ(table.assets[0].key, "/titlebar.js");
    EXPECT_EQ(table.assets[1].key, "/index.html");
    const shell::EmbeddedAssetProvider provider(table);
    ASSERT_EQ(provider.list().size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& asset = provider.list()[i];
        SCOPED_TRACE(asset.key);
        EXPECT_EQ(asset.key, table.assets[i].key);
        // What the table stores is the Brotli stream, smaller than the text it gives back.
        const auto text = get_text(provider, asset.key);
        ASSERT_TRUE(text.has_value());
        EXPECT_LT(asset.content.size(), text->size());
        EXPECT_EQ(shell::decompress_brotli(asset.content),
                  std::vector<std::uint8_t>(text->begin(), text->end()));
        EXPECT_EQ(std::search(asset.content.begin(), asset.content.end(), text->begin(),
                              text->begin() + 20),
                  asset.content.end());
    }
    EXPECT_TRUE(table.page_hashes.empty());
}

TEST(EmbeddedAssetTable, GivesTheInjectedScriptAndThePlaceholderPageByteForByte) {
    const shell::EmbeddedAssetProvider provider(embedded_asset_table());
    // The very text the window injects, CR LF line ends included.
    EXPECT_EQ(get_text(provider, "/titlebar.js"), std::string(title_bar_script()));
    EXPECT_EQ(get_text(provider, "/titlebar.js"), read_source_file("ui/titlebar.js"));

    const auto page = get_text(provider, "/index.html");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(*page, read_source_file("ui/index.html"));
    EXPECT_EQ(*page, "<!doctype html>\r\n"
                     "<html lang=\"en\">\r\n"
                     "<head>\r\n"
                     "<meta charset=\"utf-8\">\r\n"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
                     "<title>Tarnwick</title>\r\n"
                     "</head>\r\n"
                     "<body>\r\n"
                     "<!-- The desktop shell's build needs a front-end directory; the window is "
                     "pointed at the local Tarnwick server instead. -->\r\n"
                     "</body>\r\n"
                     "</html>\r\n");
    EXPECT_TRUE(std::all_of(page->begin(), page->end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));

    // Every call decompresses into a buffer of its own.
    auto first = provider.get("/index.html");
    const auto second = provider.get("/index.html");
    ASSERT_TRUE(first && second);
    (*first)[0] = 'X';
    EXPECT_EQ(std::string(second->begin(), second->end()), *page);
}

TEST(EmbeddedAssetTable, KeysAreExact) {
    const shell::EmbeddedAssetProvider provider(embedded_asset_table());
    for (const char* key :
         {"titlebar.js", "index.html", "/Index.html", "/INDEX.HTML", "/TitleBar.js",
          "/titlebar.js/", "//titlebar.js", "/index", "/", "", "/index.html ", "/ui/index.html"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(provider.get(key), std::nullopt);
    }
    EXPECT_EQ(provider.get(std::string_view("/index.html\0", 12)), std::nullopt);
}

TEST(EmbeddedAssetTable, TheScriptsHashIsTheSha256OfItsTextWithLfLineEnds) {
    const auto& table = embedded_asset_table();
    ASSERT_EQ(table.global_hashes.size(), 1U);
    const auto& hash = table.global_hashes[0];
    EXPECT_EQ(hash.kind, shell::HashKind::Script);
    EXPECT_EQ(hash.source_expression.size(), 53U);
    EXPECT_TRUE(hash.source_expression.starts_with("'sha256-"));
    EXPECT_TRUE(hash.source_expression.ends_with("='"));
    const std::string script(title_bar_script());
    EXPECT_EQ(hash.source_expression, openssl_script_hash(script));

    // Not the hash of the stored bytes, which keep their CR LF.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest);
    unsigned char base64[45];
    EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
    EXPECT_EQ(hash.source_expression.find(reinterpret_cast<const char*>(base64)),
              std::string_view::npos);

    // Line ends written as LF give the same hash; any other change to the text gives another.
    std::string lf;
    for (const char c : script) {
        if (c != '\r') {
            lf += c;
        }
    }
    EXPECT_EQ(gen_asset_table::script_source_hash(lf), hash.source_expression);
    EXPECT_EQ(gen_asset_table::script_source_hash(script), hash.source_expression);
    struct Change {
        const char* what;
        std::string text;
    };
    std::string changed_first = script;
    changed_first[0] = '/' + 1;
    std::string lone_cr = script;
    lone_cr.insert(lone_cr.find('\n') + 1, "\r");
    const Change changes[] = {
        {"first byte", changed_first},
        {"a byte added at the end", script + " "},
        {"the last line end dropped", script.substr(0, script.size() - 2)},
        {"a CR without LF", lone_cr},
        {"CR LF turned into LF CR",
         [&] {
             std::string swapped = script;
             const auto at = swapped.find("\r\n");
             swapped[at] = '\n';
             swapped[at + 1] = '\r';
             return swapped;
         }()},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        EXPECT_NE(change.text, script);
        EXPECT_NE(gen_asset_table::script_source_hash(change.text), hash.source_expression);
        EXPECT_EQ(gen_asset_table::script_source_hash(change.text),
                  openssl_script_hash(change.text));
    }
}

TEST(EmbeddedAssetTable, EveryPageGetsTheGlobalHashAndNoneOfItsOwn) {
    const shell::EmbeddedAssetProvider provider(embedded_asset_table());
    for (const char* key : {"/index.html", "/titlebar.js", "/missing.html", ""}) {
        SCOPED_TRACE(key);
        const auto hashes = provider.hashes_for_page(key);
        ASSERT_EQ(hashes.global.size(), 1U);
        EXPECT_EQ(hashes.global[0].source_expression,
                  embedded_asset_table().global_hashes[0].source_expression);
        EXPECT_TRUE(hashes.page.empty());
    }
}

TEST(EmbeddedAssetTable, ACorruptOrTruncatedStreamGivesNothing) {
    const auto& stored = embedded_asset_table().assets[1].content;
    const std::vector<std::uint8_t> whole(stored.begin(), stored.end());
    struct Case {
        const char* what;
        std::vector<std::uint8_t> stream;
    };
    auto cut = [&](std::size_t size) {
        return std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(size));
    };
    auto with_tail = whole;
    with_tail.push_back(0);
    // A window size the format reserves (the first byte's low 7 bits 0010001).
    auto bad_header = whole;
    bad_header[0] = 0x11;
    const Case cases[] = {
        {"empty", {}},
        {"one byte", cut(1)},
        {"half", cut(whole.size() / 2)},
        {"all but the last byte", cut(whole.size() - 1)},
        {"a byte after the end", with_tail},
        {"a reserved window size", bad_header},
        {"not Brotli at all", std::vector<std::uint8_t>(64, 0xff)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const shell::Asset asset{"/index.html", c.stream};
        const shell::EmbeddedAssetTable table{
            .assets = {&asset, 1}, .global_hashes = {}, .page_hashes = {}};
        const shell::EmbeddedAssetProvider provider(table);
        EXPECT_EQ(provider.get("/index.html"), std::nullopt);
    }
    // The same table with the whole stream gives the page: the cases above fail for their
    // fault alone.
    const shell::Asset asset{"/index.html", whole};
    const shell::EmbeddedAssetTable table{
        .assets = {&asset, 1}, .global_hashes = {}, .page_hashes = {}};
    EXPECT_TRUE(shell::EmbeddedAssetProvider(table).get("/index.html").has_value());
}

// What the shell's own origin serves, for the paths a page or a user may ask for.
TEST(EmbeddedAssetTable, TheOwnOriginServesThePageForEveryPathButTheScripts) {
    const shell::EmbeddedAssetProvider provider(embedded_asset_table());
    const auto page = get_text(provider, "/index.html");
    const auto script = get_text(provider, "/titlebar.js");
    ASSERT_TRUE(page && script);
    struct Case {
        const char* path;
        const char* served; // "/index.html" or "/titlebar.js"
    };
    const Case cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/index", "/index.html"},
        {"/index.html", "/index.html"},
        {"/index.html/", "/index.html"},
        {"/index/", "/index.html"},
        {"/titlebar.js", "/titlebar.js"},
        {"/titlebar.js/", "/titlebar.js"},
        {"/titlebar.js?x=1", "/titlebar.js"},
        {"/%74itlebar%2Ejs", "/titlebar.js"},
        {"/titlebar%2ejs", "/titlebar.js"},
        {"/%69ndex", "/index.html"},
        {"/%2Ftitlebar.js", "/index.html"},
        {"/titlebar%FF.js", "/index.html"},
        {"/titlebar.js%C0%AF", "/index.html"},
        {"/%E2%82%AC", "/index.html"},
        {"/a/../titlebar.js", "/titlebar.js"},
        {"/%2E%2E/titlebar.js", "/titlebar.js"},
        {"/..%2Ftitlebar.js", "/index.html"},
        {"/ui/titlebar.js", "/index.html"},
        {"/TITLEBAR.JS", "/index.html"},
        {"/settings/profile", "/index.html"},
    };
    for (const auto& c : cases) {
        const std::string address = std::string("tarnwick://localhost") + c.path;
        SCOPED_TRACE(address);
        const auto response = shell::respond_to_asset_request(provider, asset_scheme, address);
        EXPECT_EQ(response.status, 200);
        const bool is_script = std::string_view(c.served) == "/titlebar.js";
        EXPECT_EQ(response.content_type, is_script ? "text/javascript" : "text/html");
        EXPECT_EQ(std::string(response.body.begin(), response.body.end()),
                  is_script ? *script : *page);
    }
}

// The program's executable holds the page only as its Brotli stream.
TEST(EmbeddedAssetTable, TheProgramHoldsNoPlainCopyOfThePage) {
    std::ifstream in(TARNWICK_PROGRAM, std::ios::binary);
    ASSERT_TRUE(in) << "cannot open " << TARNWICK_PROGRAM;
    in.seekg(0, std::ios::end);
    std::string program(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(program.data(), static_cast<std::streamsize>(program.size()));
    ASSERT_TRUE(in);
    ASSERT_GT(program.size(), 100000U);
    EXPECT_EQ(program.find("build needs a front-end directory"), std::string::npos);
    // The plain script is there, for the window injects it.
    EXPECT_NE(program.find("tarn-titlebar"), std::string::npos);
}

} // namespace
} // namespace tarnwick
