// Writes the Unicode tables of lib/url_pattern (lib/url_pattern/unicode_tables.h) from the build
// machine's ICU: general categories, scripts and script extensions, every binary property with all
// of its names, the case closure of every code point, ID_Start and ID_Continue.
//
// Usage: gen_unicode_tables <output source>
//
// The library then answers these questions from constant tables, on every platform, with the same
// answers ICU gives on the build machine.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/usetiter.h>
#include <unicode/uversion.h>
#include <vector>

namespace {

// ICU has at most this many names for a property or a value (short, long, then aliases).
constexpr int name_choices = 8;

struct Range {
    UChar32 first;
    UChar32 last;
};

struct Output {
    std::string ranges; // the range pool's entries
    std::size_t range_count{0};
    std::string strings; // the string pool's entries
    std::size_t string_count{0};
    std::string definitions; // everything that refers to the pools

    // Adds the set's code points to the pool and returns the span's initializer.
    std::string add_ranges(const icu::UnicodeSet& set) {
        std::size_t const offset = range_count;
        for (std::int32_t index = 0; index < set.getRangeCount(); ++index) {
            char line[48];
            std::snprintf(line, sizeof line, "    {0x%X, 0x%X},\n",
                          static_cast<unsigned>(set.getRangeStart(index)),
                          static_cast<unsigned>(set.getRangeEnd(index)));
            ranges += line;
            ++range_count;
        }
        return "{range_pool + " + std::to_string(offset) + ", " +
               std::to_string(range_count - offset) + "}";
    }

    std::string add_strings(const std::vector<std::u32string>& texts) {
        std::size_t const offset = string_count;
        for (const auto& text : texts) {
            strings += "    " + literal(text) + ",\n";
            ++string_count;
        }
        return "{string_pool + " + std::to_string(offset) + ", " +
               std::to_string(string_count - offset) + "}";
    }

    static std::string literal(const std::u32string& text) {
        std::string result = "U\"";
        for (char32_t const code_point : text) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\U%08X", static_cast<unsigned>(code_point));
            result += escape;
        }
        return result + "\"";
    }
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "gen_unicode_tables: %s\n", message.c_str());
    std::exit(1);
}

icu::UnicodeSet property_set(UProperty property, std::int32_t value) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet set;
    set.applyIntPropertyValue(property, value, status);
    if (U_FAILURE(status))
        fail("ICU cannot make the set of property " + std::to_string(property) + " = " +
             std::to_string(value) + ": " + u_errorName(status));
    return set;
}

std::u32string to_u32(const icu::UnicodeString& text) {
    std::u32string result;
    for (std::int32_t index = 0; index < text.length();) {
        UChar32 const code_point = text.char32At(index);
        result.push_back(static_cast<char32_t>(code_point));
        index += U16_LENGTH(code_point);
    }
    return result;
}

// Every name of a value: the names collected into `names` must be unique per property, which ICU
// guarantees; a second value under the same name stops the generator.
void add_value_names(std::map<std::string, std::uint32_t>& names, UProperty property,
                     std::int32_t value, std::uint32_t stored) {
    for (int choice = 0; choice < name_choices; ++choice) {
        const char* name =
            u_getPropertyValueName(property, value, static_cast<UPropertyNameChoice>(choice));
        if (name == nullptr)
            continue;
        auto const [entry, added] = names.emplace(name, stored);
        if (!added && entry->second != stored)
            fail(std::string("the value name ") + name + " names two values");
    }
}

std::string name_table(const std::string& identifier,
                       const std::map<std::string, std::uint32_t>& names) {
    // std::map orders by byte, as the library's binary search does.
    std::string text = "constexpr NamedValue " + identifier + "_data[] = {\n";
    for (const auto& [name, value] : names)
        text += "    {\"" + name + "\", " + std::to_string(value) + "u},\n";
    text += "};\n";
    return text;
}

void write_general_categories(Output& out) {
    std::map<std::string, std::uint32_t> names;
    std::string spans = "constexpr std::span<const CodePointRange> general_categories_data[] = {\n";
    for (std::int32_t category = 0; category < U_CHAR_CATEGORY_COUNT; ++category) {
        std::uint32_t const mask = U_MASK(category);
        spans += "    " +
                 out.add_ranges(
                     property_set(UCHAR_GENERAL_CATEGORY_MASK, static_cast<std::int32_t>(mask))) +
                 ",\n";
        add_value_names(names, UCHAR_GENERAL_CATEGORY_MASK, static_cast<std::int32_t>(mask), mask);
    }
    spans += "};\n";
    for (std::uint32_t const group : {U_GC_L_MASK, U_GC_LC_MASK, U_GC_M_MASK, U_GC_N_MASK,
                                      U_GC_P_MASK, U_GC_S_MASK, U_GC_Z_MASK, U_GC_C_MASK})
        add_value_names(names, UCHAR_GENERAL_CATEGORY_MASK, static_cast<std::int32_t>(group),
                        group);
    // Every name must lead back to its mask through ICU's own lookup.
    for (const auto& [name, mask] : names) {
        if (u_getPropertyValueEnum(UCHAR_GENERAL_CATEGORY_MASK, name.c_str()) !=
            static_cast<std::int32_t>(mask))
            fail("the general category name " + name + " does not lead back to its value");
    }
    out.definitions += spans + name_table("general_category_names", names);
    out.definitions += "} // namespace\n\n";
    out.definitions += "const std::span<const NamedValue> general_category_names{"
                       "general_category_names_data};\n";
    out.definitions += "const std::span<const std::span<const CodePointRange>> general_categories{"
                       "general_categories_data};\n";
    out.definitions +=
        "const std::uint32_t unassigned_category_mask = " + std::to_string(U_GC_CN_MASK) +
        "u;\n\nnamespace {\n\n";
}

void write_scripts(Output& out) {
    std::map<std::string, std::uint32_t> names;
    std::string script_spans = "constexpr std::span<const CodePointRange> scripts_data[] = {\n";
    std::string extension_spans =
        "constexpr std::span<const CodePointRange> script_extensions_data[] = {\n";
    std::int32_t const last = u_getIntPropertyMaxValue(UCHAR_SCRIPT);
    for (std::int32_t script = 0; script <= last; ++script) {
        script_spans += "    " + out.add_ranges(property_set(UCHAR_SCRIPT, script)) + ",\n";
        extension_spans +=
            "    " + out.add_ranges(property_set(UCHAR_SCRIPT_EXTENSIONS, script)) + ",\n";
        add_value_names(names, UCHAR_SCRIPT, script, static_cast<std::uint32_t>(script));
    }
    script_spans += "};\n";
    extension_spans += "};\n";
    out.definitions += script_spans + extension_spans + name_table("script_names", names);
    out.definitions += "} // namespace\n\n";
    out.definitions += "const std::span<const NamedValue> script_names{script_names_data};\n";
    out.definitions +=
        "const std::span<const std::span<const CodePointRange>> scripts{scripts_data};\n";
    out.definitions += "const std::span<const std::span<const CodePointRange>> "
                       "script_extensions{script_extensions_data};\n\nnamespace {\n\n";
}

void write_binary_properties(Output& out) {
    std::map<std::string, std::uint32_t> names;
    std::string properties = "constexpr Property binary_properties_data[] = {\n";
    std::string id_start;
    std::string id_continue;
    for (std::int32_t property = UCHAR_BINARY_START; property < UCHAR_BINARY_LIMIT; ++property) {
        auto const index = static_cast<std::uint32_t>(property - UCHAR_BINARY_START);
        icu::UnicodeSet const set = property_set(static_cast<UProperty>(property), 1);
        icu::UnicodeSet code_points(set);
        std::vector<std::u32string> strings;
        icu::UnicodeSetIterator iterator(set);
        while (iterator.nextRange()) {
            if (!iterator.isString())
                continue;
            std::u32string text = to_u32(iterator.getString());
            if (text.size() == 1)
                code_points.add(static_cast<UChar32>(text.front()));
            else
                strings.push_back(std::move(text));
        }
        code_points.removeAllStrings();
        std::ranges::sort(strings);
        std::string const ranges = out.add_ranges(code_points);
        properties += "    {" + ranges + ", " + out.add_strings(strings) + "},\n";
        if (property == UCHAR_ID_START)
            id_start = ranges;
        if (property == UCHAR_ID_CONTINUE)
            id_continue = ranges;
        for (int choice = 0; choice < name_choices; ++choice) {
            const char* name = u_getPropertyName(static_cast<UProperty>(property),
                                                 static_cast<UPropertyNameChoice>(choice));
            if (name == nullptr)
                continue;
            auto const [entry, added] = names.emplace(name, index);
            if (!added && entry->second != index)
                fail(std::string("the property name ") + name + " names two properties");
        }
    }
    properties += "};\n";
    out.definitions += properties + name_table("binary_property_names", names);
    out.definitions += "constexpr std::span<const CodePointRange> id_start_data" + id_start + ";\n";
    out.definitions +=
        "constexpr std::span<const CodePointRange> id_continue_data" + id_continue + ";\n";
    out.definitions += "} // namespace\n\n";
    out.definitions +=
        "const std::span<const NamedValue> binary_property_names{binary_property_names_data};\n";
    out.definitions +=
        "const std::span<const Property> binary_properties{binary_properties_data};\n";
    out.definitions += "const std::span<const CodePointRange> id_start{id_start_data};\n";
    out.definitions += "const std::span<const CodePointRange> id_continue{id_continue_data};\n";
    out.definitions += "\nnamespace {\n\n";
}

void write_case_closures(Output& out) {
    std::string text = "constexpr CaseClosure case_closures_data[] = {\n";
    for (UChar32 code_point = 0; code_point <= 0x10FFFF; ++code_point) {
        icu::UnicodeSet closure(code_point, code_point);
        closure.closeOver(USET_CASE_INSENSITIVE);
        closure.removeAllStrings();
        closure.remove(code_point);
        if (closure.isEmpty())
            continue;
        std::u32string others;
        for (std::int32_t index = 0; index < closure.getRangeCount(); ++index) {
            for (UChar32 other = closure.getRangeStart(index); other <= closure.getRangeEnd(index);
                 ++other)
                others.push_back(static_cast<char32_t>(other));
        }
        char head[32];
        std::snprintf(head, sizeof head, "    {0x%X, ", static_cast<unsigned>(code_point));
        text += head + Output::literal(others) + "},\n";
    }
    text += "};\n} // namespace\n\n";
    text += "const std::span<const CaseClosure> case_closures{case_closures_data};\n";
    out.definitions += text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_unicode_tables <output source>\n");
        return 2;
    }
    Output out;
    out.definitions += "namespace {\n\n";
    write_general_categories(out);
    write_scripts(out);
    write_binary_properties(out);
    write_case_closures(out);

    UVersionInfo version;
    u_getUnicodeVersion(version);
    std::string const version_text = std::to_string(version[0]) + "." + std::to_string(version[1]);

    std::string text;
    text += "// Generated by tools/gen_unicode_tables from ICU " U_ICU_VERSION " (Unicode " +
            version_text + "). Do not edit.\n\n";
    text += "#include \"lib/url_pattern/unicode_tables.h\"\n\n";
    text += "namespace url_pattern::detail::unicode_tables {\n\n";
    text += "const std::string_view unicode_version = \"" + version_text + "\";\n\n";
    text += "namespace {\n\n";
    // A pool must not be empty, so each ends with an entry nothing refers to.
    text += "constexpr CodePointRange range_pool[] = {\n" + out.ranges + "    {0, 0},\n};\n\n";
    text +=
        "constexpr std::u32string_view string_pool[] = {\n" + out.strings + "    U\"\",\n};\n\n";
    text += "} // namespace\n\n";
    text += out.definitions;
    text += "\n} // namespace url_pattern::detail::unicode_tables\n";

    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "gen_unicode_tables: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
