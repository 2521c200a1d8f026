// The JSON reader the browser host and the tests share: what it gives for valid text, and
// that anything else is a std::runtime_error naming where and why, never another exception.
#include "helpers/Json.h"

#include <gtest/gtest.h>

#include <cmath>

using HELPERS::JsonReader;
using HELPERS::JsonValue;

// Every form of number parses to a Number holding a double. Integers past 64-bit range, or past
// what a double holds exactly, are rounded rather than refused. For example, the 30-digit case
// lands on the nearest double, 1.2345678901234568e29.
TEST(JsonReader, NumbersAreDoublesWhateverTheirForm)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"0", 0},
        {"-0", 0},
        {"42", 42},
        {"-9223372036854775808", -9223372036854775808.0},
        {"18446744073709551615", 18446744073709551615.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"1.5e3", 1500},
        {"2E-2", 0.02},
        {"1e-400", 0}, // below the smallest double: read as zero, not refused
    };
    // The cases share one loop, so SCOPED_TRACE tags any failure with the input that caused it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JsonValue v;
        // ASSERT_NO_THROW returns from the whole test, so a throw here leaves the later cases
        // unchecked.
        ASSERT_NO_THROW(v = JsonReader::Parse(c.text));
        EXPECT_EQ(v.type, JsonValue::Number);
        // EXPECT_DOUBLE_EQ allows four ULPs of difference, and it treats -0 and 0 as equal, so the
        // "-0" case passes against 0.
        EXPECT_DOUBLE_EQ(v.number, c.value);
    }
}

TEST(JsonReader, StringsArraysAndObjectsKeepTheirContentAndOrder)
{
    const JsonValue v = JsonReader::Parse(
        " {\"b\":[true,false,null,\"x\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\udcf7\"],\"a\":{},\"b\":1} ");
    ASSERT_EQ(v.type, JsonValue::Object);
    // There are three members, not two, because the second "b" is stored as its own member rather
    // than replacing the first.
    ASSERT_EQ(v.members.size(), 3u);
    EXPECT_EQ(v.members[0].first, "b");
    EXPECT_EQ(v.members[1].first, "a");
    // A repeated name is kept; lookups find the first.
    EXPECT_EQ(v["b"].type, JsonValue::Array);
    EXPECT_EQ(v["a"].type, JsonValue::Object);
    const auto& items = v["b"].items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(items[0].type == JsonValue::Bool && items[0].boolean);
    EXPECT_TRUE(items[1].type == JsonValue::Bool && !items[1].boolean);
    EXPECT_EQ(items[2].type, JsonValue::Null);
    EXPECT_EQ(items[3].text, "x\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x93\xb7");
    EXPECT_EQ(JsonReader::Parse(R"("a\u0000b")").text, std::string("a\0b", 3));
}

TEST(JsonReader, NestingIsBoundedAtItsLimit)
{
    const std::size_t limit = JsonReader::kMaxDepth;
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // Exactly kMaxDepth nested arrays parse, and one level more is refused.
    EXPECT_NO_THROW(JsonReader::Parse(nested(limit)));
    EXPECT_THROW(JsonReader::Parse(nested(limit + 1)), std::runtime_error);
    try {
        // A million unclosed brackets must fail with the depth message, not the unclosed-array
        // one. So the depth check fires long before the end of the input.
        JsonReader::Parse(std::string(1000000, '['));
        ADD_FAILURE() << "a million brackets were read";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
    }
}

// Each refusal is a std::runtime_error "bad JSON at OFFSET: REASON", short whatever the input.
TEST(JsonReader, AnythingElseIsRefusedWithWhereAndWhy)
{
    // One MiB of filler makes the string cases long, so the under-250-bytes check below shows that
    // the message does not echo the input.
    const std::string huge(1u << 20, 'a');
    // The offsets are where reading stopped. In "{} x" the x sits at 3, and "1e999" is reported at
    // 4, its last digit. "01" reads as 0, so it fails on trailing text rather than as a bad
    // number.
    const struct {
        const char* name;
        std::string text;
        const char* message; // a part of what()
    } cases[] = {
        {"empty", "", "bad JSON"},
        {"blank", " \n\t", "bad JSON"},
        {"trailing text", "{} x", "bad JSON at 3: trailing text"},
        {"two values", "1 2", "trailing text"},
        {"number too large", "1e999", "bad JSON at 4: number out of range"},
        {"negative number too large", "[-1e999]", "number out of range"},
        {"exponent without digits", "1e", "bad number"},
        {"leading zero", "01", "trailing text"},
        {"leading plus", "+1", "expected a value"},
        {"bare word", "nul", "expected a value"},
        {"single quotes", "'a'", "expected a value"},
        {"comment", "/* */ 1", "bad JSON"},
        {"unterminated string", "\"" + huge, "unterminated string"},
        {"control character", "\"" + huge + "\x1f\"", "control character in string"},
        {"raw NUL", std::string("\"\0\"", 3), "control character in string"},
        {"NUL outside a string", std::string("\0", 1), "bad JSON at 0"},
        {"bad UTF-8", "\"\xff\"", "bad UTF-8"},
        {"overlong UTF-8", "\"\xc0\xaf\"", "bad UTF-8"},
        {"UTF-8 surrogate", "\"\xed\xa0\x80\"", "bad UTF-8"},
        {"cut UTF-8", "\"\xe2\x82\"", "bad UTF-8"},
        {"bad escape", R"("\x")", "bad escape"},
        {"short \\u escape", R"("\u12")", "short \\u escape"},
        {"unpaired high surrogate", R"("\ud800")", "bad surrogate pair"},
        {"lone low surrogate", R"("\udc00")", "lone surrogate"},
        {"missing colon", R"({"a" 1})", "bad JSON"},
        {"trailing comma", "[1,]", "bad JSON"},
        {"unclosed object", R"({"a":1)", "bad JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            JsonReader::Parse(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            // rfind with start 0 can only match at position 0, so this checks that "bad JSON" is a
            // prefix.
            EXPECT_EQ(what.rfind("bad JSON", 0), 0u) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
            EXPECT_LT(what.size(), 250u) << what.substr(0, 300);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not a std::runtime_error: " << e.what();
        }
    }
}
