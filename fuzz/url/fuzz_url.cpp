// libFuzzer target of lib/url: parses the input (and, after a 0xFF byte, an input relative to the
// base before it), and checks what must hold for every URL the parser accepts. A violated
// invariant aborts, which libFuzzer reports as a crash with the input that caused it.

#include "lib/url/url.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition, const char* invariant, std::string_view detail) {
    if (condition)
        return;
    std::fprintf(stderr, "invariant violated: %s\n  %.*s\n", invariant,
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// The getters of two URLs that serialize alike must agree too.
void check_same_components(const url::URL& a, const url::URL& b) {
    check(a.protocol() == b.protocol(), "reparsed protocol", a.href());
    check(a.username == b.username && a.password == b.password, "reparsed credentials", a.href());
    check(a.serialized_host() == b.serialized_host(), "reparsed host", a.href());
    check(a.pathname() == b.pathname(), "reparsed pathname", a.href());
    check(a.search() == b.search() && a.hash() == b.hash(), "reparsed query and fragment",
          a.href());
    check(a.has_opaque_path() == b.has_opaque_path(), "reparsed path kind", a.href());
}

// Every URL the parser produces serializes to a string that parses back to the same URL.
void check_url(const url::URL& url) {
    std::string href = url.href();
    check(href.starts_with(url.protocol()), "href starts with the protocol", href);
    check(!url.is_special() || url.host.has_value(), "special URLs have a host", href);
    check(!url.host || url.host->index() != 0 || !std::get<std::string>(*url.host).empty(),
          "domains are not empty", href);

    auto reparsed = url::parse(href);
    check(reparsed.has_value(), "the href parses", href);
    check(reparsed->href() == href, "parsing the href gives the same href", href);
    check_same_components(url, *reparsed);

    // A tuple origin serializes to a URL whose origin is the same tuple.
    auto origin = url.origin();
    if (!origin.is_opaque()) {
        auto origin_url = url::parse(origin.serialize());
        check(origin_url.has_value(), "the origin parses", href);
        check(url::is_same_origin(origin_url->origin(), origin), "the origin round-trips", href);
    }
}

// Feeds the input to each state override the way the URL API setters do, with their
// preconditions (https://url.spec.whatwg.org/#urlutils-members); whatever the parser accepts must
// still leave a URL that serializes and parses back alike.
void check_state_overrides(const url::URL& url, std::string_view input) {
    for (auto state :
         {url::State::SchemeStart, url::State::Hostname, url::State::Host, url::State::Port,
          url::State::PathStart, url::State::Query, url::State::Fragment}) {
        url::URL copy = url;
        switch (state) {
        case url::State::Hostname:
        case url::State::Host:
            // The host and hostname setters do nothing on a URL with an opaque path.
            if (copy.has_opaque_path())
                continue;
            break;
        case url::State::Port:
            // The port setter does nothing on a URL that cannot have a port.
            if (copy.cannot_have_username_password_port())
                continue;
            break;
        case url::State::PathStart:
            // The pathname setter does nothing on a URL with an opaque path, and empties the path
            // of any other first.
            if (copy.has_opaque_path())
                continue;
            copy.path = std::vector<std::string>{};
            break;
        case url::State::Query:
            copy.query = std::string();
            break;
        case url::State::Fragment:
            copy.fragment = std::string();
            break;
        default:
            break;
        }
        if (url::basic_parse(input, nullptr, copy, state))
            check_url(copy);
    }
}

void check_host(std::string_view input) {
    for (auto is_opaque : {url::IsOpaque::No, url::IsOpaque::Yes}) {
        auto host = url::parse_host(input, is_opaque);
        if (!host)
            continue;
        // The serialization of a host is itself a host that serializes the same way.
        std::string serialized = url::serialize_host(*host);
        auto again = url::parse_host(serialized, is_opaque);
        check(again.has_value(), "a serialized host parses", serialized);
        check(url::serialize_host(*again) == serialized, "host serialization is stable",
              serialized);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    auto url = url::parse(bytes);
    if (url) {
        check_url(*url);
        check_state_overrides(*url, bytes.substr(0, 64));
    }
    check_host(bytes);

    std::size_t separator = bytes.find('\xFF');
    if (separator != std::string_view::npos) {
        auto base = url::parse(bytes.substr(0, separator));
        if (base) {
            auto relative = url::parse(bytes.substr(separator + 1), &*base);
            if (relative)
                check_url(*relative);
        }
    }
    return 0;
}
