#pragma once

// The settings a program compiles into itself and hands to the shell when it is built. Every
// member starts at the shell's default; a program sets only what shapes it.

#include "lib/semver/semver.h"
#include "shell/core/window_description.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shell {

// How pages reach the shell's command bridge.
enum class PageToShellPattern {
    // Pages call the bridge themselves.
    Direct,
    // Every command passes through a sandboxed frame of the program's own first.
    IsolationFrame,
};

// Serving files of the user's disk to pages on a scheme of their own.
struct AssetProtocolSettings {
    bool enabled = false;
    // Glob patterns of the paths that may be served; empty: none.
    std::vector<std::string> scope;
    friend bool operator==(const AssetProtocolSettings&, const AssetProtocolSettings&) = default;
};

struct TrayIconSettings {
    std::string icon_path;
    std::optional<std::string> tooltip;
    friend bool operator==(const TrayIconSettings&, const TrayIconSettings&) = default;
};

struct ApplicationSettings {
    // Windows the shell creates by itself when it starts; a program may create its own in code.
    std::vector<WindowDescription> windows;
    std::optional<std::string> content_security_policy;
    std::optional<std::string> development_content_security_policy;
    bool freeze_prototype = false;
    // The shell adds hashes of its own scripts to the policy of the pages it serves from its
    // assets; a program may take that out.
    bool skip_asset_policy_rewriting = false;
    AssetProtocolSettings asset_protocol;
    PageToShellPattern page_to_shell = PageToShellPattern::Direct;
    // Names of capabilities to take from the program's capability files; empty: all of them.
    std::vector<std::string> capabilities;
    std::vector<std::pair<std::string, std::string>> extra_response_headers;
    std::optional<TrayIconSettings> tray_icon;
    // A global object with the shell's whole page API; off: pages get only the command bridge.
    bool global_page_api = false;
    bool macos_private_interfaces = false;
    // Whether the GTK backend registers the identifier as its application id (one instance a
    // session, D-Bus activation).
    bool gtk_application_id = false;
};

struct BuildSettings {
    // The directory of packaged front-end assets, relative to the configuration's directory.
    std::optional<std::string> front_end_directory;
    std::optional<std::string> development_url;
    std::optional<std::string> before_development_command;
    std::optional<std::string> before_build_command;
    std::optional<std::string> before_packaging_command;
    std::optional<std::vector<std::string>> features;
    friend bool operator==(const BuildSettings&, const BuildSettings&) = default;
};

enum class PackageTargets { All };

struct PackagingSettings {
    bool active = false;
    PackageTargets targets = PackageTargets::All;
    std::vector<std::string> icons;
    std::vector<std::string> resources;
    std::optional<std::string> publisher;
    std::optional<std::string> homepage;
    std::optional<std::string> copyright;
    std::optional<std::string> category;
    std::optional<std::string> short_description;
    std::optional<std::string> long_description;
    friend bool operator==(const PackagingSettings&, const PackagingSettings&) = default;
};

struct AppSettings {
    std::optional<std::string> schema;
    std::optional<std::string> product_name;
    std::optional<std::string> main_executable_name;
    std::optional<std::string> version;
    // Reverse-domain name; names the per-user folders.
    std::string identifier;
    ApplicationSettings app;
    BuildSettings build;
    PackagingSettings packaging;
    // Settings for plugins by plugin name, each as JSON text.
    std::map<std::string, std::string, std::less<>> plugins;
};

struct PackageDescriptor {
    std::string name;
    semver::Version version;
    std::string authors;
    std::string description;
    std::string package_name;
    friend bool operator==(const PackageDescriptor&, const PackageDescriptor&) = default;
};

// A picture the program made at run time: rows top to bottom, pixels left to right, 8-bit R,
// G, B, A.
struct RgbaImage {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

} // namespace shell
