// Unicode ToASCII of UTS #46 (https://www.unicode.org/reports/tr46/#ToASCII) with the options
// that https://url.spec.whatwg.org/#concept-domain-to-ascii step 2 gives it, on ICU's C API.
// ICU is linked on Linux; on Windows it is the system's icu.dll, loaded when first needed
// (lib/url/<platform>/icu_idna.h says how each platform reaches it).

#include "lib/url/uts46.h"

#include "lib/handle/handle.h"

// From lib/url/<platform>, the folder CMake puts on this library's include path.
#include "icu_idna.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace url::detail {

namespace {

std::unexpected<ParseError> failure(const char* message) {
    return std::unexpected(ParseError{message});
}

using UidnaHandle = handle::Handle<UIDNA, uidna_close>;

// https://url.spec.whatwg.org/#concept-domain-to-ascii, step 2: CheckHyphens false,
// CheckBidi true, CheckJoiners true, UseSTD3ASCIIRules beStrict, Transitional_Processing false,
// VerifyDnsLength beStrict. ICU has no switch for CheckHyphens or VerifyDnsLength, so the
// errors those checks raise are ignored after the fact instead (see ignored_idna_errors).
const UIDNA* uts46(BeStrict be_strict) {
    static const auto open = [](uint32_t extra_options) {
        UErrorCode status = U_ZERO_ERROR;
        UidnaHandle idna(uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                             UIDNA_NONTRANSITIONAL_TO_ASCII |
                                             UIDNA_NONTRANSITIONAL_TO_UNICODE | extra_options,
                                         &status));
        // ICU fails here only without its data, which is a broken installation.
        if (U_FAILURE(status) || !idna)
            std::abort();
        return idna;
    };
    static const UidnaHandle lenient = open(0);
    static const UidnaHandle strict = open(UIDNA_USE_STD3_RULES);
    return be_strict == BeStrict::Yes ? strict.get() : lenient.get();
}

std::uint32_t ignored_idna_errors(BeStrict be_strict) {
    std::uint32_t hyphens =
        UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    std::uint32_t dns_length =
        UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
    return be_strict == BeStrict::Yes ? hyphens : hyphens | dns_length;
}

// Names the UTS #46 errors ICU reports, for the failure message.
std::string describe_idna_errors(std::uint32_t errors) {
    struct Name {
        std::uint32_t bit;
        const char* name;
    };
    static constexpr Name names[] = {
        {UIDNA_ERROR_EMPTY_LABEL, "empty label"},
        {UIDNA_ERROR_LABEL_TOO_LONG, "label too long"},
        {UIDNA_ERROR_DOMAIN_NAME_TOO_LONG, "domain name too long"},
        {UIDNA_ERROR_LEADING_COMBINING_MARK, "leading combining mark"},
        {UIDNA_ERROR_DISALLOWED, "disallowed code point"},
        {UIDNA_ERROR_PUNYCODE, "invalid Punycode"},
        {UIDNA_ERROR_LABEL_HAS_DOT, "label has a dot"},
        {UIDNA_ERROR_INVALID_ACE_LABEL, "invalid ACE label"},
        {UIDNA_ERROR_BIDI, "bidi rule"},
        {UIDNA_ERROR_CONTEXTJ, "joiner rule"},
    };
    std::string description;
    for (const auto& name : names) {
        if ((errors & name.bit) == 0)
            continue;
        description += description.empty() ? ": " : ", ";
        description += name.name;
    }
    return description;
}

} // namespace

std::expected<std::string, ParseError> uts46_to_ascii(std::string_view domain, BeStrict be_strict) {
    // ICU takes int32_t lengths; no domain comes near that, but a hostile input must not wrap.
    constexpr std::size_t max_domain_size = 1 << 24;
    if (domain.size() > max_domain_size)
        return failure("domain-to-ASCII: the domain is too long to convert");
    if (!icu_idna_available())
        return failure("domain-to-ASCII: a domain that is not ASCII needs the system's ICU "
                       "(icu.dll), which this system does not have");
    std::string output(std::max<std::size_t>(domain.size() * 2, 64), '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        int32_t length = uidna_nameToASCII_UTF8(
            uts46(be_strict), domain.data(), static_cast<int32_t>(domain.size()), output.data(),
            static_cast<int32_t>(output.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            output.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status))
            return failure("domain-to-ASCII: Unicode ToASCII failed");
        auto errors = static_cast<std::uint32_t>(info.errors) & ~ignored_idna_errors(be_strict);
        if (errors != 0) {
            return std::unexpected(
                ParseError{"domain-to-ASCII: Unicode ToASCII rejected the domain" +
                           describe_idna_errors(errors)});
        }
        output.resize(static_cast<std::size_t>(length));
        return output;
    }
    return failure("domain-to-ASCII: Unicode ToASCII failed");
}

} // namespace url::detail
