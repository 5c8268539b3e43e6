#include "src/window_state/state_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

namespace tarnwick {
namespace {

using Json = nlohmann::json;

// The members of a record, in the order of SavedWindowState, of the array form and of the
// written file.
constexpr std::array<std::string_view, 10> field_names{
    "width",  "height",    "x",       "y",         "prev_x",
    "prev_y", "maximized", "visible", "decorated", "fullscreen"};
constexpr std::size_t field_count = field_names.size();
constexpr std::size_t first_position_field = 2;
constexpr std::size_t first_boolean_field = 6;

std::string json_string(std::string_view text) {
    // The replacing error handler writes U+FFFD for bytes that are not UTF-8 instead of
    // throwing, so any label can be written and the result always reads back.
    return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// One JSON value that is not an array or an object, as the reader reports it.
struct Scalar {
    enum class Kind { Null, Boolean, Unsigned, Negative, Float, String };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t negative_value = 0; // the reader reports "-0" here as 0
    std::string_view text;           // the number as written, for Kind::Float
};

bool written_as_integer(std::string_view number) {
    return number.find_first_of(".eE") == std::string_view::npos;
}

// Receives the events of nlohmann::json's SAX reader and builds the store as they arrive, so a
// document is judged in one pass with no tree of it in memory. Every handler returns false to
// stop the reader at the first departure from the file's form, with the reason kept in
// m_error.
class StateFileReader {
public:
    explicit StateFileReader(std::string_view text) : m_text(text) {}

    std::optional<std::string>& error() { return m_error; }
    WindowStateMap& states() { return m_states; }

    // The SAX interface of nlohmann::json.
    bool null() { return scalar(Scalar{}); }
    bool boolean(bool value) {
        Scalar scalar_value;
        scalar_value.kind = Scalar::Kind::Boolean;
        scalar_value.boolean = value;
        return scalar(scalar_value);
    }
    bool number_unsigned(std::uint64_t value) {
        Scalar scalar_value;
        scalar_value.kind = Scalar::Kind::Unsigned;
        scalar_value.unsigned_value = value;
        return scalar(scalar_value);
    }
    bool number_integer(std::int64_t value) {
        Scalar scalar_value;
        scalar_value.kind = Scalar::Kind::Negative;
        scalar_value.negative_value = value;
        return scalar(scalar_value);
    }
    bool number_float(double /*value*/, const std::string& text) {
        Scalar scalar_value;
        scalar_value.kind = Scalar::Kind::Float;
        scalar_value.text = text;
        return scalar(scalar_value);
    }
    bool string(std::string& /*value*/) { return other_scalar(); }
    bool binary(Json::binary_t& /*value*/) { return other_scalar(); }
    bool start_object(std::size_t /*size*/) { return start(Container::Object); }
    bool start_array(std::size_t /*size*/) { return start(Container::Array); }
    bool end_object() { return end(); }
    bool end_array() { return end(); }
    bool key(std::string& name);
    bool parse_error(std::size_t position, const std::string& last_token,
                     const nlohmann::detail::exception& error);
    // After the library accepted the document: what it could not see.
    bool check_end();

private:
    enum class Container { Object, Array };
    enum class Place { BeforeTop, InTop, InRecordObject, InRecordArray, AfterTop };

    bool scalar(const Scalar& value);
    // A string (or binary value, which JSON text never holds): never a record field's type.
    bool other_scalar() {
        Scalar scalar_value;
        scalar_value.kind = Scalar::Kind::String;
        return scalar(scalar_value);
    }
    bool start(Container container);
    bool end();
    bool store_field(std::size_t index, const Scalar& value);
    bool fail(std::string reason);
    bool fail_in_record(std::string_view reason);
    bool fail_field(std::size_t index, std::string_view reason);
    bool fail_kind(std::size_t index);
    std::string line_and_column(std::size_t position) const;

    std::string_view m_text;
    Place m_place = Place::BeforeTop;
    std::size_t m_depth = 0;
    // Above 0 while the reader is inside the value of a member the program does not know:
    // how many arrays and objects of that value are open.
    std::size_t m_skip_depth = 0;
    // Inside a record object, what the value after the last name is for.
    std::optional<std::size_t> m_pending_field;
    bool m_pending_unknown = false;
    std::string m_label;
    SavedWindowState m_record;
    std::uint32_t m_seen_fields = 0; // bit i: field_names[i] was read (object form)
    std::size_t m_array_index = 0;   // values read so far (array form)
    WindowStateMap m_states;
    std::optional<std::string> m_error;
};

bool StateFileReader::fail(std::string reason) {
    m_error = std::move(reason);
    return false;
}

bool StateFileReader::fail_in_record(std::string_view reason) {
    return fail("record " + json_string(m_label) + ": " + std::string(reason));
}

bool StateFileReader::fail_field(std::size_t index, std::string_view reason) {
    return fail_in_record("\"" + std::string(field_names[index]) + "\" " + std::string(reason));
}

bool StateFileReader::fail_kind(std::size_t index) {
    return fail_field(index,
                      index < first_boolean_field ? "is not an integer" : "is not a boolean");
}

bool StateFileReader::store_field(std::size_t index, const Scalar& value) {
    using Kind = Scalar::Kind;
    if (index >= first_boolean_field) {
        if (value.kind != Kind::Boolean) {
            return fail_kind(index);
        }
        std::array<bool*, 4> booleans{&m_record.maximized, &m_record.visible, &m_record.decorated,
                                      &m_record.fullscreen};
        *booleans[index - first_boolean_field] = value.boolean;
        return true;
    }
    if (value.kind == Kind::Float && written_as_integer(value.text)) {
        // The reader reports an integer beyond 64 bits as a floating-point number.
        return fail_field(index, index < first_position_field
                                     ? "is out of range (0 to 4294967295)"
                                     : "is out of range (-2147483648 to 2147483647)");
    }
    if (value.kind != Kind::Unsigned && value.kind != Kind::Negative) {
        return fail_kind(index);
    }
    if (index < first_position_field) {
        constexpr auto most = std::numeric_limits<std::uint32_t>::max();
        // "-0" is an integer without a fraction or an exponent, and its value is in range.
        if ((value.kind == Kind::Unsigned && value.unsigned_value > most) ||
            (value.kind == Kind::Negative && value.negative_value != 0)) {
            return fail_field(index, "is out of range (0 to 4294967295)");
        }
        const auto size =
            static_cast<std::uint32_t>(value.kind == Kind::Unsigned ? value.unsigned_value : 0);
        (index == 0 ? m_record.width : m_record.height) = size;
        return true;
    }
    constexpr auto least = std::numeric_limits<std::int32_t>::min();
    constexpr auto most = std::numeric_limits<std::int32_t>::max();
    if ((value.kind == Kind::Unsigned && value.unsigned_value > static_cast<std::uint64_t>(most)) ||
        (value.kind == Kind::Negative && value.negative_value < least)) {
        return fail_field(index, "is out of range (-2147483648 to 2147483647)");
    }
    const auto position = static_cast<std::int32_t>(
        value.kind == Kind::Unsigned ? static_cast<std::int64_t>(value.unsigned_value)
                                     : value.negative_value);
    std::array<std::int32_t*, 4> positions{&m_record.x, &m_record.y, &m_record.prev_x,
                                           &m_record.prev_y};
    *positions[index - first_position_field] = position;
    return true;
}

bool StateFileReader::scalar(const Scalar& value) {
    if (m_skip_depth > 0) {
        return true;
    }
    switch (m_place) {
    case Place::BeforeTop:
        return fail("the top level is not an object");
    case Place::InTop:
        return fail("record " + json_string(m_label) + " is neither an object nor an array");
    case Place::InRecordObject:
        if (m_pending_unknown) {
            m_pending_unknown = false;
            return true;
        }
        // The JSON parser hands over a member's name before its value; a value without one
        // would be a fault of the parser, refused rather than stored in the wrong field.
        if (!m_pending_field) {
            return fail_in_record("a value has no name");
        }
        return store_field(*m_pending_field, value);
    case Place::InRecordArray:
        if (m_array_index == field_count) {
            return fail_in_record("an array record holds more than 10 values");
        }
        return store_field(m_array_index++, value);
    case Place::AfterTop:
        break;
    }
    return fail("content after the top-level object");
}

bool StateFileReader::start(Container container) {
    if (++m_depth > max_window_state_nesting) {
        return fail("nested deeper than " + std::to_string(max_window_state_nesting) + " levels");
    }
    if (m_skip_depth > 0) {
        ++m_skip_depth;
        return true;
    }
    switch (m_place) {
    case Place::BeforeTop:
        if (container != Container::Object) {
            return fail("the top level is not an object");
        }
        m_place = Place::InTop;
        return true;
    case Place::InTop:
        m_record = {};
        m_seen_fields = 0;
        m_array_index = 0;
        m_place = container == Container::Object ? Place::InRecordObject : Place::InRecordArray;
        return true;
    case Place::InRecordObject:
        if (m_pending_unknown) {
            m_pending_unknown = false;
            m_skip_depth = 1;
            return true;
        }
        if (!m_pending_field) {
            return fail_in_record("a value has no name");
        }
        return fail_kind(*m_pending_field);
    case Place::InRecordArray:
        if (m_array_index == field_count) {
            return fail_in_record("an array record holds more than 10 values");
        }
        return fail_kind(m_array_index);
    case Place::AfterTop:
        break;
    }
    return fail("content after the top-level object");
}

bool StateFileReader::end() {
    --m_depth;
    if (m_skip_depth > 0) {
        --m_skip_depth;
        return true;
    }
    switch (m_place) {
    case Place::InRecordObject:
        for (std::size_t index = 0; index < field_count; ++index) {
            if ((m_seen_fields & (1U << index)) == 0) {
                return fail_field(index, "is missing");
            }
        }
        break;
    case Place::InRecordArray:
        if (m_array_index != field_count) {
            return fail_in_record("an array record holds " + std::to_string(m_array_index) +
                                  " values, not 10");
        }
        break;
    case Place::InTop:
        m_place = Place::AfterTop;
        return true;
    case Place::BeforeTop:
    case Place::AfterTop:
        // The reader never ends a container it has not started.
        return fail("unbalanced document");
    }
    // A later record under the same label replaces an earlier one.
    m_states.insert_or_assign(m_label, m_record);
    m_place = Place::InTop;
    return true;
}

bool StateFileReader::key(std::string& name) {
    if (m_skip_depth > 0) {
        return true;
    }
    if (m_place == Place::InTop) {
        m_label = std::move(name);
        return true;
    }
    const auto* const found = std::ranges::find(field_names, name);
    if (found == field_names.end()) {
        m_pending_unknown = true;
        return true;
    }
    const auto index = static_cast<std::size_t>(found - field_names.begin());
    if ((m_seen_fields & (1U << index)) != 0) {
        return fail_field(index, "appears twice");
    }
    m_seen_fields |= 1U << index;
    m_pending_field = index;
    return true;
}

std::string StateFileReader::line_and_column(std::size_t position) const {
    // The reader counts the bytes it has read, the offending one included.
    const auto offset = std::min(position == 0 ? 0 : position - 1, m_text.size());
    const auto before = m_text.substr(0, offset);
    const auto line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const auto line_start = before.rfind('\n');
    const auto column = line_start == std::string_view::npos ? offset + 1 : offset - line_start;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

bool StateFileReader::parse_error(std::size_t position, const std::string& /*last_token*/,
                                  const nlohmann::detail::exception& error) {
    if (m_place == Place::AfterTop) {
        return fail("content after the top-level object at " + line_and_column(position));
    }
    // The library's message reads "[json.exception.parse_error.101] parse error at line 1,
    // column 8: syntax error while parsing ... - <what>; last read: '<bytes>'; expected ...".
    // Only the description is kept: the position is given in the same words for every error,
    // and the bytes last read may be anything the file holds.
    std::string description = error.what();
    if (const auto tag_end = description.find("] "); tag_end != std::string::npos) {
        description.erase(0, tag_end + 2);
    }
    if (description.starts_with("parse error")) {
        if (const auto colon = description.find(": "); colon != std::string::npos) {
            description.erase(0, colon + 2);
        }
    }
    if (const auto last_read = description.find("; last read: '"); last_read != std::string::npos) {
        const auto expected = description.rfind("; expected ");
        description.erase(last_read, expected != std::string::npos && expected > last_read
                                         ? expected - last_read
                                         : std::string::npos);
    }
    // The library reads a NUL byte as the end of the input.
    if (position >= 1 && position - 1 < m_text.size() && m_text[position - 1] == '\0' &&
        description.find("unexpected end of input") != std::string::npos) {
        description = "unexpected NUL byte";
    }
    return fail("invalid JSON at " + line_and_column(position) + ": " + description);
}

bool StateFileReader::check_end() {
    // The library stops at a NUL byte as at the end of the input, so one after the top-level
    // object would hide whatever follows it. Anywhere before, a NUL byte is already an error.
    if (const auto nul = m_text.find('\0'); nul != std::string_view::npos) {
        return fail("content after the top-level object at " + line_and_column(nul + 1));
    }
    return true;
}

} // namespace

shell::Result<WindowStateMap> parse_window_state_file(std::string_view text) {
    StateFileReader reader(text);
    // Strict: after the top-level value only whitespace may follow. The reader keeps no stack
    // of its own beyond one bit per open container, and the handler stops it past
    // max_window_state_nesting, so neither depth nor length can exhaust the stack.
    const bool read = Json::sax_parse(text.data(), text.data() + text.size(), &reader,
                                      Json::input_format_t::json, true);
    if (!read || reader.error() || !reader.check_end()) {
        return shell::fail(reader.error().value_or("unreadable document"));
    }
    return std::move(reader.states());
}

std::string serialise_window_states(const WindowStateMap& states) {
    if (states.empty()) {
        return "{}";
    }
    std::string out = "{\n";
    bool first = true;
    for (const auto& [label, state] : states) {
        if (!first) {
            out += ",\n";
        }
        first = false;
        const auto boolean = [](bool value) { return value ? "true" : "false"; };
        out += "  " + json_string(label) + ": {\n";
        out += "    \"width\": " + std::to_string(state.width) + ",\n";
        out += "    \"height\": " + std::to_string(state.height) + ",\n";
        out += "    \"x\": " + std::to_string(state.x) + ",\n";
        out += "    \"y\": " + std::to_string(state.y) + ",\n";
        out += "    \"prev_x\": " + std::to_string(state.prev_x) + ",\n";
        out += "    \"prev_y\": " + std::to_string(state.prev_y) + ",\n";
        out += "    \"maximized\": " + std::string(boolean(state.maximized)) + ",\n";
        out += "    \"visible\": " + std::string(boolean(state.visible)) + ",\n";
        out += "    \"decorated\": " + std::string(boolean(state.decorated)) + ",\n";
        out += "    \"fullscreen\": " + std::string(boolean(state.fullscreen)) + "\n";
        out += "  }";
    }
    out += "\n}";
    return out;
}

} // namespace tarnwick
