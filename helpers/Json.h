#pragma once
// JSON text: a strict reader (anything that is not valid JSON throws std::runtime_error),
// built on nlohmann-json, and the string literal writer. The browser host reads its requests
// with them, quarrow-cli writes its --json lines, and the tests check both.
#include "helpers/Utf8.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace HELPERS {

// A JSON string literal for `text`, quotes included. Bytes that are not UTF-8 become U+FFFD
// so that the output always parses.
std::string JsonString(const std::string& text);

struct JsonMember;

struct JsonValue {
    enum Type { Null, Bool, Number, String, Array, Object } type = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<JsonMember> members; // in the text's order

    bool Has(const std::string& key) const;
    // The first member named `key`; std::out_of_range if there is none.
    const JsonValue& operator[](const std::string& key) const;
};

// A named type rather than std::pair, which cannot hold the type that contains it (clang
// with libstdc++ checks its traits too early).
struct JsonMember {
    std::string first;
    JsonValue second;
};

inline bool JsonValue::Has(const std::string& key) const
{
    for (const auto& [k, v] : members)
        if (k == key)
            return true;
    return false;
}

inline const JsonValue& JsonValue::operator[](const std::string& key) const
{
    for (const auto& [k, v] : members)
        if (k == key)
            return v;
    throw std::out_of_range("no member " + key);
}

class JsonReader {
public:
    // Containers nest at most this deep; a text of a million brackets is refused, not
    // followed down.
    static constexpr std::size_t kMaxDepth = 256;

    // The value of `text`, which must be one JSON value and nothing else. Throws
    // std::runtime_error "bad JSON at OFFSET: REASON" for anything else, a number too large
    // for a double among it. Members keep their order, duplicates included (the first one
    // is the one operator[] finds).
    static JsonValue Parse(const std::string& text);
};

} // namespace HELPERS
