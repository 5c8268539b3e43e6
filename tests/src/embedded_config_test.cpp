// The configuration compiled into the program, materialised as the program does it: on the
// configuration thread.
#include "src/embedded_config.h"
#include "src/title_bar_script.h"
#include "tests/support/result_matchers.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <png.h>

namespace tarnwick {
namespace {

using test_support::IsOk;

// Every value of the configuration, in one comparison per member.
TEST(EmbeddedConfig, MaterialisedOnTheConfigThreadHoldsEveryValue) {
    const EmbeddedConfig config = materialise_on_config_thread();
    const shell::AppConfig& shell = config.shell;
    const shell::AppSettings& settings = shell.settings;

    // Identity.
    EXPECT_EQ(settings.schema, std::nullopt);
    EXPECT_EQ(settings.product_name, "Tarnwick");
    EXPECT_EQ(settings.main_executable_name, std::nullopt);
    EXPECT_EQ(settings.version, "0.1.2");
    EXPECT_EQ(settings.identifier, "com.tarnwick.tarnwick");

    // Application section: nothing declared, nothing given to pages beyond the bridge.
    const shell::ApplicationSettings& app = settings.app;
    EXPECT_TRUE(app.windows.empty());
    EXPECT_EQ(app.content_security_policy, std::nullopt);
    EXPECT_EQ(app.development_content_security_policy, std::nullopt);
    EXPECT_FALSE(app.freeze_prototype);
    EXPECT_FALSE(app.skip_asset_policy_rewriting);
    EXPECT_EQ(app.asset_protocol, (shell::AssetProtocolSettings{.enabled = false, .scope = {}}));
    EXPECT_EQ(app.page_to_shell, shell::PageToShellPattern::Direct);
    EXPECT_TRUE(app.capabilities.empty());
    EXPECT_TRUE(app.extra_response_headers.empty());
    EXPECT_EQ(app.tray_icon, std::nullopt);
    EXPECT_FALSE(app.global_page_api);
    EXPECT_FALSE(app.macos_private_interfaces);
    EXPECT_FALSE(app.gtk_application_id);

    // Build section: the front end is the directory "ui", nothing else is set.
    EXPECT_EQ(settings.build, (shell::BuildSettings{.front_end_directory = "ui",
                                                    .development_url = std::nullopt,
                                                    .before_development_command = std::nullopt,
                                                    .before_build_command = std::nullopt,
                                                    .before_packaging_command = std::nullopt,
                                                    .features = std::nullopt}));
    // Packaging section: the shell's defaults, packaging off.
    EXPECT_EQ(settings.packaging, shell::PackagingSettings{});
    EXPECT_FALSE(settings.packaging.active);
    // Plugin section: empty.
    EXPECT_TRUE(settings.plugins.empty());

    // The package: version 0.1.2 with no pre-release part and no build metadata.
    EXPECT_EQ(shell.package, (shell::PackageDescriptor{.name = "Tarnwick",
                                                       .version = {0, 1, 2, {}, {}},
                                                       .authors = "",
                                                       .description = "",
                                                       .package_name = "tarnwick-desktop"}));
    EXPECT_TRUE(semver::compare_precedence(shell.package.version, *semver::parse("0.1.2")) == 0);

    // The default window icon: the icon group's image at the large-icon size of this system.
    ASSERT_TRUE(shell.default_window_icon.has_value());
    EXPECT_EQ(shell.default_window_icon->width, 32U);
    EXPECT_EQ(shell.default_window_icon->height, 32U);
    EXPECT_EQ(shell.default_window_icon, platform::load_program_icon(32, 32));

    // The access table, made when a page first sends a command: four window commands, each for
    // the own origin and the local server, in window "main".
    EXPECT_TRUE(shell.access.allowed_commands.empty());
    ASSERT_TRUE(shell.compile_access);
    const auto access = shell.compile_access();
    ASSERT_TRUE(access.has_value());
    std::vector<std::string> commands;
    for (const auto& [command, grants] : access->allowed_commands) {
        SCOPED_TRACE(command);
        commands.push_back(command);
        ASSERT_EQ(grants.size(), 2U);
        EXPECT_TRUE(std::holds_alternative<shell::LocalContext>(grants[0].context));
        ASSERT_TRUE(std::holds_alternative<shell::RemoteContext>(grants[1].context));
        EXPECT_EQ(std::get<shell::RemoteContext>(grants[1].context).source, "http://127.0.0.1:*/*");
        for (const auto& grant : grants) {
            ASSERT_EQ(grant.window_patterns.size(), 1U);
            EXPECT_EQ(grant.window_patterns[0].source(), "main");
            EXPECT_TRUE(grant.webview_patterns.empty());
            EXPECT_EQ(grant.scope, std::nullopt);
        }
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"plugin:window|close", "plugin:window|minimize",
                                                  "plugin:window|start_dragging",
                                                  "plugin:window|toggle_maximize"}));
    EXPECT_TRUE(access->denied_commands.empty());
    EXPECT_TRUE(access->command_scopes.empty());
    EXPECT_TRUE(access->global_scopes.empty());

    // The front end behind the asset provider, on the program's own scheme: the two files of
    // "ui", the title bar script first.
    ASSERT_NE(shell.assets, nullptr);
    std::vector<std::string> keys;
    for (const auto& asset : shell.assets->list()) {
        keys.emplace_back(asset.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"/titlebar.js", "/index.html"}));
    EXPECT_EQ(shell.asset_scheme, "tarnwick");

    // No page API scripts, no application icon bytes; the build directory is not recorded.
    EXPECT_TRUE(shell.page_api_scripts.empty());
    EXPECT_EQ(shell.app_icon_bytes, std::nullopt);
    EXPECT_EQ(shell.build_config_directory, std::nullopt);
    EXPECT_EQ(shell.page_bridge_global, page_command_bridge_global);
}

// Stand-ins for the system: its large-icon size and the icon group it reads from.
platform::IconSize system_size{0, 0};
std::vector<std::pair<std::uint32_t, std::uint32_t>> loads;

platform::IconSize reported_size() {
    return system_size;
}

std::optional<shell::RgbaImage> record_load(std::uint32_t width, std::uint32_t height) {
    loads.emplace_back(width, height);
    return shell::RgbaImage{std::vector<std::uint8_t>(std::size_t{width} * height * 4, 1), width,
                            height};
}

std::optional<shell::RgbaImage> no_icon_group(std::uint32_t, std::uint32_t) {
    return std::nullopt;
}

TEST(EmbeddedConfig, TheDefaultIconIsLoadedAtTheSystemsSizeAndAMissingOneIsNotFatal) {
    struct Case {
        platform::IconSize system;
        std::pair<std::uint32_t, std::uint32_t> loaded;
    };
    const Case cases[] = {
        {{32, 32}, {32, 32}}, {{48, 48}, {48, 48}}, {{0, 0}, {32, 32}},
        {{-1, 64}, {32, 64}}, {{24, 0}, {24, 32}},
    };
    for (const auto& [system, loaded] : cases) {
        SCOPED_TRACE(std::to_string(system.width) + " x " + std::to_string(system.height));
        system_size = system;
        loads.clear();
        const auto config = materialise_embedded_config({reported_size, record_load});
        ASSERT_THAT(config, IsOk());
        EXPECT_EQ(loads, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{loaded}));
        ASSERT_TRUE(config->shell.default_window_icon.has_value());
        EXPECT_EQ(config->shell.default_window_icon->width, loaded.first);
        EXPECT_EQ(config->shell.default_window_icon->height, loaded.second);
    }

    const auto without = materialise_embedded_config({reported_size, no_icon_group});
    ASSERT_THAT(without, IsOk());
    EXPECT_EQ(without->shell.default_window_icon, std::nullopt);
    EXPECT_EQ(without->shell.settings.identifier, "com.tarnwick.tarnwick");
}

// The icon group's images, read back, are the pictures the generator made for the desktop's
// icon theme from the same artwork: the bitmap and the PNG file take different roads.
std::vector<std::uint8_t> read_png_rgba(const std::string& path, std::uint32_t size) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << path;
    EXPECT_EQ(image.width, size);
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    EXPECT_NE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr), 0) << path;
    png_image_free(&image);
    return rgba;
}

TEST(ProgramIcon, TheGroupsBitmapsAreTheArtworksPicturesAndOtherSizesAreScaled) {
    for (const std::uint32_t size : {16U, 32U, 48U}) {
        SCOPED_TRACE(size);
        const auto icon = platform::load_program_icon(size, size);
        ASSERT_TRUE(icon.has_value());
        EXPECT_EQ(icon->width, size);
        EXPECT_EQ(icon->rgba, read_png_rgba(std::string(TARNWICK_ICON_THEME_DIR) + "/icon-" +
                                                std::to_string(size) + ".png",
                                            size));
    }
    // 24 comes from the 32 image, 64 from the 48 one, scaled.
    for (const std::uint32_t size : {24U, 64U}) {
        SCOPED_TRACE(size);
        const auto icon = platform::load_program_icon(size, size);
        ASSERT_TRUE(icon.has_value());
        EXPECT_EQ(icon->width, size);
        EXPECT_EQ(icon->height, size);
        EXPECT_EQ(icon->rgba.size(), std::size_t{size} * size * 4);
    }
    EXPECT_EQ(platform::load_program_icon(0, 32), std::nullopt);
}

} // namespace
} // namespace tarnwick
