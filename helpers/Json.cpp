/*
 * Writes strings as JSON string literals and reads JSON text into a JsonValue tree. JsonString
 * walks the text one UTF-8 sequence at a time, escaping only single-byte characters.
 * JsonReader::Parse feeds the text to nlohmann's SAX parser with a Builder. Builder appends each
 * value to the innermost open container, and on failure records a short reason and a byte offset.
 * Parse turns those into the message of the exception it throws.
 */
#include "helpers/Json.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>

namespace HELPERS {

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = 0;
        const std::size_t n = Utf8Decode(text, i, cp);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        // Multibyte sequences are copied raw, since JSON strings may hold UTF-8 as is.
        if (n > 1) {
            out.append(text, i, n);
            i += n;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    return out + "\"";
}

namespace {

using Json = nlohmann::json;

// Short reasons for the parser's own wording, so that a reply says what is wrong without
// quoting the message back; anything else keeps the parser's text.
std::string Reason(const std::string& what)
{
    static const std::pair<const char*, const char*> kReasons[] = {
        {"ill-formed UTF-8", "bad UTF-8"},
        {"missing closing quote", "unterminated string"},
        {"must be followed by 4 hex digits", "short \\u escape"},
        {"must be followed by U+DC00", "bad surrogate pair"},
        {"must follow U+D800", "lone surrogate"},
        {"forbidden character after backslash", "bad escape"},
        {"control character", "control character in string"},
        {"expected end of input", "trailing text"},
        {"number overflow", "number out of range"},
        {"invalid number", "bad number"},
        {"invalid literal", "expected a value"},
    };
    // The table is searched in order and the first phrase found in the message decides the reason.
    for (const auto& [phrase, reason] : kReasons)
        if (what.find(phrase) != std::string::npos)
            return reason;
    // "[json.exception.parse_error.101] parse error at line 1, column 2: WHY; last read: '...'"
    // The last token can be a megabyte of the input.
    std::string why = what.substr(what.find("] ") == std::string::npos ? 0 : what.find("] ") + 2);
    why = why.substr(0, why.find("; last read"));
    return why.size() > 160 ? why.substr(0, 160) : why;
}

// Builds the value as the parser reads it. Containers are filled through a stack of the
// open ones; a child is only added to the innermost, so the pointers below stay valid.
class Builder : public nlohmann::json_sax<Json> {
public:
    JsonValue root;
    std::string error;

    bool null() override { return Add(JsonValue{}); }
    bool boolean(bool b) override
    {
        JsonValue v;
        v.type = JsonValue::Bool;
        v.boolean = b;
        return Add(std::move(v));
    }
    // Every number is stored as a double, so integers beyond 2^53 lose precision.
    bool number_integer(number_integer_t n) override { return Number(static_cast<double>(n)); }
    bool number_unsigned(number_unsigned_t n) override { return Number(static_cast<double>(n)); }
    bool number_float(number_float_t n, const string_t&) override { return Number(n); }
    bool string(string_t& s) override
    {
        JsonValue v;
        v.type = JsonValue::String;
        v.text = std::move(s);
        return Add(std::move(v));
    }
    bool binary(binary_t&) override { return Fail(0, "binary value"); }
    bool start_object(std::size_t) override { return Open(JsonValue::Object); }
    // The key waits in m_key until Add moves it into the member that the following value creates.
    bool key(string_t& k) override
    {
        m_key = std::move(k);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(JsonValue::Array); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override
    {
        return Fail(position, Reason(e.what()));
    }

    // The offset of the byte the parser stopped at, npos when it did not say.
    std::size_t Offset() const { return m_offset; }

private:
    bool Number(double n)
    {
        JsonValue v;
        v.type = JsonValue::Number;
        v.number = n;
        return Add(std::move(v));
    }

    JsonValue* Add(JsonValue v)
    {
        // With no container open, the value is the document itself; a container stored here is
        // then pushed by Open as the first open one.
        if (m_open.empty()) {
            root = std::move(v);
            return &root;
        }
        JsonValue& parent = *m_open.back();
        if (parent.type == JsonValue::Array) {
            parent.items.push_back(std::move(v));
            return &parent.items.back();
        }
        parent.members.push_back(JsonMember{std::move(m_key), std::move(v)});
        return &parent.members.back().second;
    }

    bool Open(JsonValue::Type type)
    {
        // Once kMaxDepth containers are open, a further one fails, so input nests at most
        // kMaxDepth levels.
        if (m_open.size() >= JsonReader::kMaxDepth)
            return Fail(0, "nested too deeply");
        JsonValue v;
        v.type = type;
        m_open.push_back(Add(std::move(v)));
        return true;
    }

    bool Close()
    {
        m_open.pop_back();
        return true;
    }

    // `position` counts the bytes read, the offending one included; 0 when unknown.
    bool Fail(std::size_t position, std::string why)
    {
        // A reported position of 5 gives offset 4, the zero-based index of the offending byte.
        // Failures raised here with 0 (depth, binary) give npos, and the message then carries no
        // offset.
        m_offset = position > 0 ? position - 1 : std::string::npos;
        error = std::move(why);
        return false;
    }

    std::vector<JsonValue*> m_open;
    std::string m_key;
    std::size_t m_offset = std::string::npos;
};

} // namespace

JsonValue JsonReader::Parse(const std::string& text)
{
    Builder builder;
    // With strict set, text after the first value is an error. A handler returning false stops the
    // parse, and sax_parse then returns false.
    if (!Json::sax_parse(text, &builder, Json::input_format_t::json, true)) {
        const std::size_t at = builder.Offset();
        // For example "bad JSON at 4: trailing text", or "bad JSON: nested too deeply" when no
        // offset is known.
        throw std::runtime_error(std::string("bad JSON") +
                                 (at == std::string::npos ? "" : " at " + std::to_string(at)) + ": " +
                                 (builder.error.empty() ? "not JSON" : builder.error));
    }
    return std::move(builder.root);
}

} // namespace HELPERS
