#include "fetch/LinkExtractor.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "helpers/AsciiText.h"
#include "helpers/Utf8.h"

namespace {

// The tokenizer below follows the HTML tokenizer's states only as far as they decide
// where a tag and its attribute values begin and end. Every loop moves forward, and a
// construct cut off by the end of the page ends the scan, so no byte is read more than a
// few times.

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiAlnum(char c) { return IsAsciiAlpha(c) || (c >= '0' && c <= '9'); }

// Bytes that end an attribute name or an unquoted attribute value.
constexpr unsigned char kEndsName = 1;  // space, "/", ">", "="
constexpr unsigned char kEndsValue = 2; // space, ">"
constexpr std::array<unsigned char, 256> kStop = [] {
    std::array<unsigned char, 256> t{};
    for (unsigned char c : {' ', '\t', '\n', '\f', '\r'})
        t[c] = kEndsName | kEndsValue;
    t[static_cast<unsigned char>('>')] = kEndsName | kEndsValue;
    t[static_cast<unsigned char>('/')] = kEndsName;
    t[static_cast<unsigned char>('=')] = kEndsName;
    return t;
}();

bool Stops(char c, unsigned char what) { return (kStop[static_cast<unsigned char>(c)] & what) != 0; }

const char* Find(const char* p, const char* end, char c)
{
    const void* hit = std::memchr(p, c, static_cast<std::size_t>(end - p));
    return hit ? static_cast<const char*>(hit) : end;
}

const char* Find(const char* p, const char* end, std::string_view s)
{
    for (;;) {
        p = Find(p, end, s.front());
        if (static_cast<std::size_t>(end - p) < s.size())
            return end;
        if (std::memcmp(p, s.data(), s.size()) == 0)
            return p;
        ++p;
    }
}

enum class TagName { Other, A, Img, Base, Source, Video, Audio, RawText, PlainText };

TagName ClassifyTag(std::string_view name)
{
    using HELPERS::EqualsIgnoringAsciiCase;
    switch (name.size()) {
    case 1: return EqualsIgnoringAsciiCase(name, "a") ? TagName::A : TagName::Other;
    case 3:
        return EqualsIgnoringAsciiCase(name, "img")   ? TagName::Img
               : EqualsIgnoringAsciiCase(name, "xmp") ? TagName::RawText
                                                      : TagName::Other;
    case 4: return EqualsIgnoringAsciiCase(name, "base") ? TagName::Base : TagName::Other;
    case 5:
        if (EqualsIgnoringAsciiCase(name, "video"))
            return TagName::Video;
        if (EqualsIgnoringAsciiCase(name, "audio"))
            return TagName::Audio;
        return EqualsIgnoringAsciiCase(name, "style") || EqualsIgnoringAsciiCase(name, "title") ? TagName::RawText
                                                                                                : TagName::Other;
    case 6:
        if (EqualsIgnoringAsciiCase(name, "source"))
            return TagName::Source;
        return EqualsIgnoringAsciiCase(name, "script") || EqualsIgnoringAsciiCase(name, "iframe") ? TagName::RawText
                                                                                                  : TagName::Other;
    case 7: return EqualsIgnoringAsciiCase(name, "noembed") ? TagName::RawText : TagName::Other;
    case 8:
        return EqualsIgnoringAsciiCase(name, "textarea") || EqualsIgnoringAsciiCase(name, "noframes") ? TagName::RawText
                                                                                                      : TagName::Other;
    case 9: return EqualsIgnoringAsciiCase(name, "plaintext") ? TagName::PlainText : TagName::Other;
    default: return TagName::Other;
    }
}

// The attribute names that can hold links; a tag keeps only the first of each name, as
// the HTML parser drops repeated attributes.
enum AttrName : unsigned {
    AN_SRC,
    AN_HREF,
    AN_SRCSET,
    AN_DATA_SRC,
    AN_DATA_SRCSET,
    AN_DATA_ORIGINAL,
    AN_DATA_LAZY_SRC,
    AN_POSTER,
    AN_STYLE,
    AN_COUNT,
    AN_OTHER = AN_COUNT
};

AttrName ClassifyAttr(std::string_view name)
{
    using HELPERS::EqualsIgnoringAsciiCase;
    switch (name.size()) {
    case 3: return EqualsIgnoringAsciiCase(name, "src") ? AN_SRC : AN_OTHER;
    case 4: return EqualsIgnoringAsciiCase(name, "href") ? AN_HREF : AN_OTHER;
    case 5: return EqualsIgnoringAsciiCase(name, "style") ? AN_STYLE : AN_OTHER;
    case 6:
        return EqualsIgnoringAsciiCase(name, "srcset")   ? AN_SRCSET
               : EqualsIgnoringAsciiCase(name, "poster") ? AN_POSTER
                                                         : AN_OTHER;
    case 8: return EqualsIgnoringAsciiCase(name, "data-src") ? AN_DATA_SRC : AN_OTHER;
    case 11: return EqualsIgnoringAsciiCase(name, "data-srcset") ? AN_DATA_SRCSET : AN_OTHER;
    case 13:
        return EqualsIgnoringAsciiCase(name, "data-original")   ? AN_DATA_ORIGINAL
               : EqualsIgnoringAsciiCase(name, "data-lazy-src") ? AN_DATA_LAZY_SRC
                                                                : AN_OTHER;
    default: return AN_OTHER;
    }
}

// How an attribute's value names links.
enum class ValueForm { None, Url, Srcset, Css, Base };

struct AttrRole {
    ValueForm form = ValueForm::None;
    LinkKind kind = LK_NONE;
    LinkSource source = LS_NONE;
};

// What attribute `attr` of a `tag` element holds, when `sources` are read.
AttrRole RoleOf(TagName tag, AttrName attr, LinkSources sources)
{
    AttrRole role;
    const auto set = [&](ValueForm form, LinkKind kind, LinkSource source) {
        if (sources & source)
            role = {form, kind, source};
    };
    if (attr == AN_STYLE) {
        set(ValueForm::Css, LK_IMAGE, LS_CSS);
        return role;
    }
    const bool lazyUrl = attr == AN_DATA_SRC || attr == AN_DATA_ORIGINAL || attr == AN_DATA_LAZY_SRC;
    switch (tag) {
    case TagName::A:
        if (attr == AN_HREF)
            set(ValueForm::Url, LK_ANCHOR, LS_A_HREF);
        break;
    case TagName::Base:
        if (attr == AN_HREF)
            role = {ValueForm::Base, LK_NONE, LS_NONE};
        break;
    case TagName::Img:
        if (attr == AN_SRC)
            set(ValueForm::Url, LK_IMAGE, LS_IMG_SRC);
        else if (attr == AN_SRCSET)
            set(ValueForm::Srcset, LK_IMAGE, LS_SRCSET);
        else if (attr == AN_DATA_SRCSET)
            set(ValueForm::Srcset, LK_IMAGE, LS_LAZY);
        else if (lazyUrl)
            set(ValueForm::Url, LK_IMAGE, LS_LAZY);
        break;
    case TagName::Source:
        // src belongs to a source in video or audio, srcset to one in picture.
        if (attr == AN_SRC)
            set(ValueForm::Url, LK_MEDIA, LS_MEDIA);
        else if (attr == AN_SRCSET)
            set(ValueForm::Srcset, LK_IMAGE, LS_SRCSET);
        else if (attr == AN_DATA_SRCSET)
            set(ValueForm::Srcset, LK_IMAGE, LS_LAZY);
        else if (lazyUrl)
            set(ValueForm::Url, LK_MEDIA, LS_LAZY);
        break;
    case TagName::Video:
    case TagName::Audio:
        if (attr == AN_SRC)
            set(ValueForm::Url, LK_MEDIA, LS_MEDIA);
        else if (attr == AN_POSTER && tag == TagName::Video)
            set(ValueForm::Url, LK_IMAGE, LS_MEDIA);
        else if (lazyUrl)
            set(ValueForm::Url, LK_MEDIA, LS_LAZY);
        break;
    default: break;
    }
    return role;
}

struct TagAttr {
    AttrRole role;
    std::string_view value; // raw, character references not yet decoded
};

struct Tag {
    const char* end = nullptr; // just past the closing ">"
    TagAttr attrs[AN_COUNT]{}; // the attributes that hold links, in the order written
    unsigned count = 0;
};

// Reads a tag's attributes from `p` (just past its name) to its ">", keeping those that
// hold links of the wanted `sources`. False when the page ends inside the tag: such a tag
// is no tag at all.
bool ReadTag(const char* p, const char* end, TagName kind, LinkSources sources, Tag& tag)
{
    // Other elements can hold links only in a style attribute.
    const bool anyWanted = kind != TagName::Other || (sources & LS_CSS);
    unsigned seen = 0; // AttrName bits
    for (;;) {
        while (p < end && (IsHtmlSpace(*p) || *p == '/'))
            ++p;
        if (p == end)
            return false;
        if (*p == '>') {
            tag.end = p + 1;
            return true;
        }
        // An attribute name; a leading "=" belongs to it.
        const char* attr = p++;
        while (p < end && !Stops(*p, kEndsName))
            ++p;
        AttrRole role;
        if (anyWanted) {
            const AttrName name = ClassifyAttr(std::string_view(attr, static_cast<std::size_t>(p - attr)));
            if (name != AN_OTHER && !(seen & (1u << name))) {
                seen |= 1u << name;
                role = RoleOf(kind, name, sources);
            }
        }
        const bool keep = role.form != ValueForm::None;
        while (p < end && IsHtmlSpace(*p))
            ++p;
        if (p == end)
            return false;
        if (*p != '=') {
            if (keep)
                tag.attrs[tag.count++] = {role, {}};
            continue;
        }
        ++p;
        while (p < end && IsHtmlSpace(*p))
            ++p;
        if (p == end)
            return false;
        const char* valueStart = p;
        const char* valueEnd;
        if (*p == '"' || *p == '\'') {
            valueStart = p + 1;
            valueEnd = Find(valueStart, end, *p);
            if (valueEnd == end)
                return false;
            p = valueEnd + 1;
        } else {
            while (p < end && !Stops(*p, kEndsValue))
                ++p;
            valueEnd = p;
        }
        if (keep)
            tag.attrs[tag.count++] = {role,
                                      std::string_view(valueStart, static_cast<std::size_t>(valueEnd - valueStart))};
    }
}

// --- srcset ---

// The address of each image candidate in a srcset value, as the HTML standard's parser
// splits it: an address is a run of non-blanks (commas inside it belong to it, as in CDN
// addresses such as ".../w_300,h_200/a.jpg"), trailing commas end it, and its descriptors
// run to the next comma outside parentheses.
template <class Out>
void ForEachSrcsetCandidate(std::string_view s, Out&& out)
{
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (IsHtmlSpace(s[i]) || s[i] == ','))
            ++i;
        if (i == s.size())
            return;
        const std::size_t start = i;
        while (i < s.size() && !IsHtmlSpace(s[i]))
            ++i;
        std::size_t urlEnd = i;
        bool hasDescriptors = true;
        if (s[urlEnd - 1] == ',') {
            while (urlEnd > start && s[urlEnd - 1] == ',')
                --urlEnd;
            hasDescriptors = false;
        }
        if (urlEnd > start)
            out(s.substr(start, urlEnd - start));
        if (!hasDescriptors)
            continue;
        for (int depth = 0; i < s.size(); ++i) {
            if (s[i] == '(')
                ++depth;
            else if (s[i] == ')' && depth > 0)
                --depth;
            else if (s[i] == ',' && depth == 0)
                break;
        }
    }
}

// --- CSS backgrounds ---

bool IsCssIdentChar(char c) { return IsAsciiAlnum(c) || c == '-' || c == '_'; }

// The url() addresses in one declaration value, such as
// "url(a.png) no-repeat, image-set(url(b.png) 1x)".
template <class Out>
void ForEachCssUrl(std::string_view v, Out&& out)
{
    for (std::size_t i = 0; i + 4 <= v.size(); ++i) {
        if (!HELPERS::EqualsIgnoringAsciiCase(v.substr(i, 4), "url(") || (i > 0 && IsCssIdentChar(v[i - 1])))
            continue;
        std::size_t j = i + 4;
        while (j < v.size() && IsHtmlSpace(v[j]))
            ++j;
        if (j == v.size())
            return;
        std::size_t start, stop;
        if (v[j] == '"' || v[j] == '\'') {
            start = j + 1;
            stop = v.find(v[j], start);
            if (stop == std::string_view::npos)
                return;
        } else {
            start = j;
            stop = v.find(')', start);
            if (stop == std::string_view::npos)
                return;
            while (stop > start && IsHtmlSpace(v[stop - 1]))
                --stop;
        }
        out(v.substr(start, stop - start));
        i = stop;
    }
}

// The url() addresses of the background and background-image declarations in CSS text:
// a style attribute's declarations or a style element's rules. Comments are skipped, and
// quoted strings never end a declaration. Other properties (fonts, cursors, masks) name
// no picture of the page and are left alone.
template <class Out>
void ForEachCssBackground(std::string_view css, Out&& out)
{
    std::size_t i = 0;
    bool atDeclaration = true; // after "{" or ";", or at the start of a style attribute
    while (i < css.size()) {
        const char c = css[i];
        if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const std::size_t close = css.find("*/", i + 2);
            i = close == std::string_view::npos ? css.size() : close + 2;
            continue;
        }
        if (IsHtmlSpace(c)) {
            ++i;
            continue;
        }
        if (c == '{' || c == ';') {
            atDeclaration = true;
            ++i;
            continue;
        }
        if (c == '}') {
            atDeclaration = false; // a selector follows
            ++i;
            continue;
        }
        if (!atDeclaration || !IsCssIdentChar(c)) {
            if (c == '"' || c == '\'') {
                const std::size_t close = css.find(c, i + 1);
                i = close == std::string_view::npos ? css.size() : close + 1;
            } else {
                ++i;
            }
            continue;
        }
        const std::size_t nameStart = i;
        while (i < css.size() && IsCssIdentChar(css[i]))
            ++i;
        const std::string_view name = css.substr(nameStart, i - nameStart);
        while (i < css.size() && IsHtmlSpace(css[i]))
            ++i;
        atDeclaration = false;
        if (i == css.size() || css[i] != ':')
            continue;
        // The value runs to ";", "}" or "{" (then it was a selector such as "a:hover").
        const std::size_t valueStart = ++i;
        int depth = 0;
        while (i < css.size()) {
            const char v = css[i];
            if (v == '"' || v == '\'') {
                const std::size_t close = css.find(v, i + 1);
                i = close == std::string_view::npos ? css.size() : close + 1;
                continue;
            }
            if (v == '(')
                ++depth;
            else if (v == ')' && depth > 0)
                --depth;
            else if (depth == 0 && (v == ';' || v == '}' || v == '{'))
                break;
            ++i;
        }
        if (i < css.size() && css[i] == '{')
            continue;
        if (HELPERS::EqualsIgnoringAsciiCase(name, "background") ||
            HELPERS::EqualsIgnoringAsciiCase(name, "background-image"))
            ForEachCssUrl(css.substr(valueStart, i - valueStart), out);
    }
}

// Past the end tag that closes a raw-text element such as script: its content is text,
// whatever tags it seems to hold. At the start of that end tag, or `end` when it is missing.
const char* SkipRawText(const char* p, const char* end, std::string_view name)
{
    for (;;) {
        p = Find(p, end, '<');
        if (static_cast<std::size_t>(end - p) < name.size() + 2)
            return end;
        if (p[1] == '/' && HELPERS::EqualsIgnoringAsciiCase(std::string_view(p + 2, name.size()), name)) {
            const char* after = p + 2 + name.size();
            if (after == end || IsHtmlSpace(*after) || *after == '/' || *after == '>')
                return p;
        }
        ++p;
    }
}

// --- character references ---

using HELPERS::AppendUtf8;

struct NamedReference {
    std::uint32_t codePoint;
    bool legacy; // also recognised without the closing ";"
};

// The names of U+00A0 to U+00FF, in order; all of them are legacy names.
constexpr const char* kLatin1Names[] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
static_assert(std::size(kLatin1Names) == 0x100 - 0xA0);

// The references that occur in addresses and file names: the ASCII punctuation ones, the
// Latin-1 letters and a few typographic marks.
const std::unordered_map<std::string_view, NamedReference>& NamedReferences()
{
    static const std::unordered_map<std::string_view, NamedReference> table = [] {
        std::unordered_map<std::string_view, NamedReference> t;
        for (std::size_t i = 0; i < std::size(kLatin1Names); ++i)
            t.emplace(kLatin1Names[i], NamedReference{static_cast<std::uint32_t>(0xA0 + i), true});
        const std::pair<std::string_view, std::uint32_t> legacyAscii[] = {
            {"amp", '&'}, {"AMP", '&'},  {"lt", '<'},   {"LT", '<'},    {"gt", '>'},
            {"GT", '>'},  {"quot", '"'}, {"QUOT", '"'}, {"COPY", 0xA9}, {"REG", 0xAE}};
        for (const auto& [name, cp] : legacyAscii)
            t.emplace(name, NamedReference{cp, true});
        const std::pair<std::string_view, std::uint32_t> others[] = {
            {"Tab", '\t'},     {"NewLine", '\n'},  {"excl", '!'},     {"num", '#'},          {"dollar", '$'},
            {"percnt", '%'},   {"apos", '\''},     {"lpar", '('},     {"rpar", ')'},         {"ast", '*'},
            {"midast", '*'},   {"plus", '+'},      {"comma", ','},    {"period", '.'},       {"sol", '/'},
            {"colon", ':'},    {"semi", ';'},      {"equals", '='},   {"quest", '?'},        {"commat", '@'},
            {"lsqb", '['},     {"lbrack", '['},    {"bsol", '\\'},    {"rsqb", ']'},         {"rbrack", ']'},
            {"Hat", '^'},      {"lowbar", '_'},    {"UnderBar", '_'}, {"grave", '`'},        {"lcub", '{'},
            {"lbrace", '{'},   {"verbar", '|'},    {"vert", '|'},     {"VerticalLine", '|'}, {"rcub", '}'},
            {"rbrace", '}'},   {"hyphen", 0x2010}, {"dash", 0x2010},  {"ndash", 0x2013},     {"mdash", 0x2014},
            {"lsquo", 0x2018}, {"rsquo", 0x2019},  {"ldquo", 0x201C}, {"rdquo", 0x201D},     {"hellip", 0x2026},
            {"bull", 0x2022},  {"euro", 0x20AC},   {"trade", 0x2122}, {"OElig", 0x152},      {"oelig", 0x153},
            {"Scaron", 0x160}, {"scaron", 0x161},  {"Yuml", 0x178},   {"zwnj", 0x200C},      {"zwj", 0x200D},
            {"lrm", 0x200E},   {"rlm", 0x200F},    {"ensp", 0x2002},  {"emsp", 0x2003},      {"thinsp", 0x2009}};
        for (const auto& [name, cp] : others)
            t.emplace(name, NamedReference{cp, false});
        return t;
    }();
    return table;
}

// What the numeric references 0x80 to 0x9F stand for (windows-1252), as browsers read them.
constexpr std::uint16_t kC1Replacements[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                               0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Decodes the reference at s[i] == '&' into `out` and returns the bytes it took, or 0 when
// it is none and the "&" stands for itself. Attribute rules: a legacy name without ";"
// followed by "=" or a letter or digit is left as written (query strings such as
// "?a=1&copy=2").
std::size_t DecodeReference(std::string_view s, std::size_t i, std::string& out)
{
    std::size_t j = i + 1;
    if (j < s.size() && s[j] == '#') {
        ++j;
        const bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
        if (hex)
            ++j;
        const std::size_t digits = j;
        std::uint32_t cp = 0;
        for (; j < s.size(); ++j) {
            const char c = s[j];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            cp = std::min<std::uint32_t>(0x110000, cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d));
        }
        if (j == digits)
            return 0;
        if (j < s.size() && s[j] == ';')
            ++j;
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        else if (cp >= 0x80 && cp <= 0x9F)
            cp = kC1Replacements[cp - 0x80];
        AppendUtf8(out, cp);
        return j - i;
    }

    std::size_t k = j;
    while (k < s.size() && k - j < 32 && IsAsciiAlnum(s[k]))
        ++k;
    if (k == j)
        return 0;
    const auto& table = NamedReferences();
    if (k < s.size() && s[k] == ';') {
        if (const auto it = table.find(s.substr(j, k - j)); it != table.end()) {
            AppendUtf8(out, it->second.codePoint);
            return k + 1 - i;
        }
    }
    // Without ";", the longest legacy name that starts the run.
    for (std::size_t n = k - j; n >= 2; --n) {
        const auto it = table.find(s.substr(j, n));
        if (it == table.end() || !it->second.legacy)
            continue;
        const std::size_t after = j + n;
        if (after < s.size() && (s[after] == '=' || IsAsciiAlnum(s[after])))
            return 0;
        AppendUtf8(out, it->second.codePoint);
        return after - i;
    }
    return 0;
}

std::string DecodeCharacterReferences(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t amp = s.find('&', i);
        out.append(s.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i));
        if (amp == std::string_view::npos)
            break;
        const std::size_t taken = DecodeReference(s, amp, out);
        if (taken == 0) {
            out += '&';
            i = amp + 1;
        } else {
            i = amp + taken;
        }
    }
    return out;
}

} // namespace

CLinkExtractor::CLinkExtractor(std::vector<char> html, const std::string& currentURL)
{
    Reset(std::move(html), currentURL);
}

void CLinkExtractor::Reset(std::vector<char> html, const std::string& currentURL)
{
    // Whatever happens below, the previous page's links are gone.
    m_bDone = true;
    m_html.clear();
    m_cursor = 0;
    m_pending.clear();
    m_nextPending = 0;

    if (html.empty())
        throw std::runtime_error("Invalid html text passed into CLinkExtractor constructor");
    if (currentURL.empty())
        throw std::runtime_error("Invalid value passed into CLinkExtractor constructor for current URL");
    HttpURL pageURL = ToAbsoluteHttpURL(currentURL);

    m_html = std::move(html);
    m_currentURL = currentURL;
    m_baseURL = pageURL;
    m_pageURL = std::move(pageURL);
    m_bBaseSeen = false;
    m_cursor = 0;
    m_bDone = false;
}

LinkKind CLinkExtractor::GetNextLink(std::string& url, std::string& fileName, std::string& extension)
{
    LinkSource source;
    return GetNextLink(url, fileName, extension, source);
}

LinkKind CLinkExtractor::GetNextLink(std::string& url, std::string& fileName, std::string& extension,
                                     LinkSource& source)
{
    url.clear();
    fileName.clear();
    extension.clear();
    source = LS_NONE;
    if (m_bDone)
        return LK_NONE;
    try {
        LinkKind kind;
        if (TakePending(url, fileName, extension, kind, source))
            return kind;
        kind = ScanToNextLink(url, fileName, extension, source);
        if (kind != LK_NONE)
            return kind;
    } catch (const std::exception&) {
        // Only memory can run out here; the links handed out so far stand.
    }
    m_bDone = true;
    url.clear();
    fileName.clear();
    extension.clear();
    source = LS_NONE;
    m_pending.clear();
    return LK_NONE;
}

bool CLinkExtractor::TakePending(std::string& url, std::string& fileName, std::string& extension, LinkKind& kind,
                                 LinkSource& source)
{
    while (m_nextPending < m_pending.size()) {
        const Pending& link = m_pending[m_nextPending++];
        HttpURL resolved;
        if (!ResolveURL(m_baseURL, link.value, resolved) || !FileNameFromURL(resolved, fileName, extension))
            continue;
        url = resolved.ToString();
        kind = link.kind;
        source = link.source;
        return true;
    }
    m_pending.clear();
    m_nextPending = 0;
    return false;
}

LinkKind CLinkExtractor::ScanToNextLink(std::string& url, std::string& fileName, std::string& extension,
                                        LinkSource& source)
{
    const char* const begin = m_html.data();
    const char* const end = begin + m_html.size();
    const char* p = begin + m_cursor;
    const auto addPending = [this](std::string value, LinkKind kind, LinkSource from) {
        m_pending.push_back({std::move(value), kind, from});
    };
    for (;;) {
        p = Find(p, end, '<');
        if (end - p < 2)
            return LK_NONE;
        const char next = p[1];

        if (next == '!') {
            if (end - p >= 4 && p[2] == '-' && p[3] == '-') {
                // A comment; "<!-->" and "<!--->" end at once.
                const char* body = p + 4;
                if (body < end && *body == '>') {
                    p = body + 1;
                } else if (end - body >= 2 && body[0] == '-' && body[1] == '>') {
                    p = body + 2;
                } else {
                    const char* close = Find(body, end, std::string_view("-->"));
                    if (close == end)
                        return LK_NONE;
                    p = close + 3;
                }
            } else {
                // <!DOCTYPE ...>, <![CDATA[...]>: up to the next ">".
                p = Find(p + 2, end, '>');
                if (p == end)
                    return LK_NONE;
                ++p;
            }
            continue;
        }
        if (next == '?') {
            p = Find(p + 2, end, '>');
            if (p == end)
                return LK_NONE;
            ++p;
            continue;
        }

        const bool isEndTag = next == '/';
        const char* nameStart = p + (isEndTag ? 2 : 1);
        if (nameStart == end)
            return LK_NONE;
        if (!IsAsciiAlpha(*nameStart)) {
            if (!isEndTag) {
                ++p; // a "<" that starts no tag is text
                continue;
            }
            // "</>" is dropped, "</3" and the like are comments up to ">".
            p = Find(nameStart, end, '>');
            if (p == end)
                return LK_NONE;
            ++p;
            continue;
        }

        const char* nameEnd = nameStart;
        while (nameEnd < end && !IsHtmlSpace(*nameEnd) && *nameEnd != '/' && *nameEnd != '>')
            ++nameEnd;
        const std::string_view name(nameStart, static_cast<std::size_t>(nameEnd - nameStart));
        const TagName kind = isEndTag ? TagName::Other : ClassifyTag(name);
        Tag tag;
        if (!ReadTag(nameEnd, end, isEndTag ? TagName::Other : kind, isEndTag ? LS_NONE : m_sources, tag))
            return LK_NONE; // the page ends inside a tag
        p = tag.end;
        if (isEndTag)
            continue;

        if (kind == TagName::RawText) {
            const char* text = p;
            p = SkipRawText(p, end, name);
            // A style element's rules are text too, but their backgrounds are pictures
            // of the page.
            if ((m_sources & LS_CSS) && name.size() == 5 && HELPERS::EqualsIgnoringAsciiCase(name, "style"))
                ForEachCssBackground(std::string_view(text, static_cast<std::size_t>(p - text)),
                                     [&](std::string_view v) { addPending(std::string(v), LK_IMAGE, LS_CSS); });
        } else if (kind == TagName::PlainText) {
            return LK_NONE;
        }
        for (unsigned i = 0; i < tag.count; ++i) {
            const TagAttr& attr = tag.attrs[i];
            const std::string value = DecodeCharacterReferences(attr.value);
            switch (attr.role.form) {
            case ValueForm::Base:
                // The first base element with an href sets the base once; an unusable one
                // leaves the page's own address.
                if (!m_bBaseSeen) {
                    m_bBaseSeen = true;
                    HttpURL resolved;
                    if (ResolveURL(m_pageURL, value, resolved))
                        m_baseURL = std::move(resolved);
                }
                break;
            case ValueForm::Url: addPending(value, attr.role.kind, attr.role.source); break;
            case ValueForm::Srcset:
                ForEachSrcsetCandidate(
                    value, [&](std::string_view v) { addPending(std::string(v), attr.role.kind, attr.role.source); });
                break;
            case ValueForm::Css:
                ForEachCssBackground(
                    value, [&](std::string_view v) { addPending(std::string(v), attr.role.kind, attr.role.source); });
                break;
            case ValueForm::None: break;
            }
        }
        m_cursor = static_cast<std::size_t>(p - begin);
        LinkKind found;
        if (!m_pending.empty() && TakePending(url, fileName, extension, found, source))
            return found;
    }
}
