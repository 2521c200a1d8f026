// The command line of quarrow-cli: every flag, its checks, and how it lands on the options.
#include "cli/CliOptions.h"
#include "cli/JobViews.h"
#include "engine/Ombrex.h"
#include "MiniJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

// Splits a test command line into argument strings, much as a shell would. A single quote toggles
// quoting and is dropped, so spaces inside quotes stay part of one argument. For example, "-A
// 'Agent 007/1.0' x" gives "-A", "Agent 007/1.0" and "x". There is no way to escape a quote inside
// quotes.
std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> args;
    std::string cur;
    bool quoted = false;
    bool token = false; // '' is an empty argument
    for (char c : line) {
        if (c == '\'') {
            quoted = !quoted;
            // Marking a token here is what lets '' produce an empty argument, even though no
            // character is added to cur.
            token = true;
            continue;
        }
        // An unquoted space ends the current argument only if something was seen since the last
        // split, so runs of spaces yield no empty arguments.
        if (c == ' ' && !quoted) {
            if (token)
                args.push_back(cur);
            cur.clear();
            token = false;
            continue;
        }
        cur += c;
        token = true;
    }
    // Flushes the last argument. An empty line yields no arguments at all, which the "no page
    // address" case relies on.
    if (token)
        args.push_back(cur);
    return args;
}

// Returns a fresh ConfigOptions with SetDefaults applied. The tests use it as their starting
// configuration.
ConfigOptions Defaults()
{
    ConfigOptions o;
    o.SetDefaults();
    return o;
}

// Collects the extensions of every checked file type and sorts them, so comparisons do not depend
// on the order of m_fileTypes.
std::vector<std::string> Checked(const ConfigOptions& o)
{
    std::vector<std::string> out;
    for (const auto& t : o.m_fileTypes)
        if (t->m_bChecked)
            out.push_back(t->m_ext);
    std::sort(out.begin(), out.end());
    return out;
}

// Pairs a command line with a check that runs on the configuration after ApplyToConfig and on the
// parsed CliOptions.
struct GoodCase {
    const char* line;
    std::function<void(const ConfigOptions&, const CliOptions&)> check;
};

TEST(CliOptions, ValidCommandLinesLandOnTheOptions)
{
    const ConfigOptions base = Defaults();
    const std::vector<GoodCase> cases = {
        {"http://h/p",
         [&](const ConfigOptions& o, const CliOptions& c) {
             EXPECT_EQ(c.url, "http://h/p");
             // Comparing the whole XML form shows that a bare address changes no setting at all.
             EXPECT_EQ(o.ToXml(), base.ToXml()) << "no flag, no change";
         }},
        {"-d /tmp/x/../y http://h/",
         [](const ConfigOptions& o, const CliOptions&) { EXPECT_EQ(o.m_downloadFolder.GetPath(), "/tmp/y/"); }},
        {"--folder rel/dir http://h/",
         [](const ConfigOptions& o, const CliOptions&) {
             // A relative folder is resolved against the current working directory and given a
             // trailing slash. The absolute case above likewise folds "x/.." away.
             EXPECT_EQ(o.m_downloadFolder.GetPath(), (std::filesystem::current_path() / "rel/dir/").string());
         }},
        {"--min 0 --max 1000GB http://h/",
         [](const ConfigOptions& o, const CliOptions&) {
             EXPECT_EQ(SizeInBytes(o.m_nMinSize, o.m_minSizeUnits), 0);
             // 1000 GB is 1000 × 1073741824 = 1073741824000 bytes, which needs a 64-bit count.
             EXPECT_EQ(SizeInBytes(o.m_nMaxSize, o.m_maxSizeUnits), 1000LL * 1073741824LL);
         }},
        {"--min 20kb --max '3 Mb' http://h/",
         [](const ConfigOptions& o, const CliOptions&) {
             // The number and unit are stored as given rather than normalised: 20kb stays 20 with
             // SU_KB. The quoted '3 Mb' shows that a space may separate number and unit.
             EXPECT_EQ(o.m_nMinSize, 20);
             EXPECT_EQ(o.m_minSizeUnits, SU_KB);
             EXPECT_EQ(o.m_nMaxSize, 3);
             EXPECT_EQ(o.m_maxSizeUnits, SU_MB);
         }},
        {"--min 2MB --max 2048KB http://h/",
         [](const ConfigOptions& o, const CliOptions&) {
             // Both sides are 2097152 bytes. Equal minimum and maximum are accepted, so only a
             // minimum strictly above the maximum is refused.
             EXPECT_EQ(SizeInBytes(o.m_nMinSize, o.m_minSizeUnits), SizeInBytes(o.m_nMaxSize, o.m_maxSizeUnits));
         }},
        // Past 32 bits a byte count is kept in a larger unit.
        {"--max 4294967296b http://h/",
         [](const ConfigOptions& o, const CliOptions&) {
             // 4294967296 is 2^32, one past the largest 32-bit count. Whatever unit it is stored
             // in, it must convert back to the same byte total.
             EXPECT_EQ(SizeInBytes(o.m_nMaxSize, o.m_maxSizeUnits), 4294967296LL);
         }},
        {"-j 1 --policy SKIP http://h/",
         [](const ConfigOptions& o, const CliOptions&) {
             // -j sets concurrency, and the policy name is matched without regard to case.
             EXPECT_EQ(o.m_nMaxConcurrentDownloads, 1);
             EXPECT_EQ(o.m_fileSavePolicy, FSP_SKIP);
         }},
        {"--concurrency=6 --policy overwrite http://h/",
         [](const ConfigOptions& o, const CliOptions&) {
             // The --name=value form is accepted, and 6 is the top of the allowed range.
             EXPECT_EQ(o.m_nMaxConcurrentDownloads, 6);
             EXPECT_EQ(o.m_fileSavePolicy, FSP_OVERWRITE);
         }},
        {"-A 'Agent 007/1.0' --refresh low --responsiveness HIGH http://h/",
         [](const ConfigOptions& o, const CliOptions&) {
             EXPECT_EQ(o.m_userAgent, "Agent 007/1.0");
             EXPECT_EQ(o.m_dvRefreshRate, LEVEL_LOW);
             // The low refresh level maps to a 1050 ms period.
             EXPECT_EQ(RefreshPeriodMs(o.m_dvRefreshRate), 1050u);
             EXPECT_EQ(o.m_respFactor, LEVEL_HIGH);
         }},
        {"--refresh med --responsiveness low http://h/",
         [](const ConfigOptions& o, const CliOptions&) {
             // The med level maps to 700 ms.
             EXPECT_EQ(RefreshPeriodMs(o.m_dvRefreshRate), 700u);
             EXPECT_EQ(o.m_respFactor, LEVEL_LOW);
         }},
        {"--list --quiet http://h/",
         [](const ConfigOptions&, const CliOptions& c) {
             EXPECT_TRUE(c.list);
             EXPECT_TRUE(c.quiet);
             // --list and --quiet may be combined, and neither turns on JSON output.
             EXPECT_FALSE(c.json);
         }},
        {"--help", [](const ConfigOptions&, const CliOptions& c) { EXPECT_TRUE(c.help); }},
        {"-V", [](const ConfigOptions&, const CliOptions& c) { EXPECT_TRUE(c.version); }},
    };
    for (const GoodCase& tc : cases) {
        SCOPED_TRACE(tc.line);
        // Each case starts from its own copy of base, so one case's flags cannot carry over into
        // the next.
        ConfigOptions o = base;
        CliOptions cli;
        // Parsing and applying are asserted separately, so a failure shows which step threw. The
        // check runs only when both succeed.
        ASSERT_NO_THROW(cli = ParseCommandLine(Split(tc.line)));
        ASSERT_NO_THROW(ApplyToConfig(cli, o));
        tc.check(o, cli);
    }
}

TEST(CliOptions, InvalidCommandLinesAreRefusedWithTheReason)
{
    // Each pair is a command line and a substring its CliUsageError message must contain. An empty
    // reason matches any message, so "-j -1" only has to be refused. "-j 2.5" shows non-integers
    // get the range message.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", "no page address"},
        {"http://a/ http://b/", "only one page address"},
        {"--bogus http://h/", "unrecognised option"},
        {"-j http://h/", "concurrency"}, // the address is taken as the value
        {"-j 0 http://h/", "1 to 6"},
        {"-j 7 http://h/", "1 to 6"},
        {"-j 2.5 http://h/", "1 to 6"},
        {"-j -1 http://h/", ""},
        {"--min 12a http://h/", "invalid size '12a' for --min"},
        {"--min '' http://h/", "--min"},
        {"--max 1001GB http://h/", "at most 1000 GB"},
        {"--max 5TB http://h/", "--max"},
        {"--max -5 http://h/", "--max"},
        {"--min 3MB --max 2MB http://h/", "greater than the maximum"},
        {"--min 400MB http://h/", "greater than the maximum"}, // against the saved 350 MB maximum
        {"--policy keep http://h/", "skip, overwrite or rename"},
        {"--refresh fast http://h/", "low, med or high"},
        {"--responsiveness 2 http://h/", "low, med or high"},
        {"-t '' http://h/", "--types"},
        {"-t jpg, http://h/", "--types"},
        {"-t jpg,,png http://h/", "invalid file type"},
        {"-t 'tar.gz' http://h/", "invalid file type 'tar.gz'"},
        {"-t 'a b' http://h/", "invalid file type"},
        {"-A '' http://h/", "--user-agent"},
        {"-d '' http://h/", "--folder"},
        {"--list --json http://h/", "cannot be used together"},
        {"--fold x http://h/", "unrecognised option"}, // no guessing of abbreviations
        {"--sources '' http://h/", "--sources"},
        {"--sources srcset, http://h/", "--sources"},
        {"--sources srcset,,css http://h/", "--sources"},
        {"--sources images http://h/", "expected srcset, lazy, media, css"},
        {"--sources all,css http://h/", "--sources"},
        {"--sources img-src http://h/", "always read"},
    };
    for (const auto& [line, reason] : cases) {
        SCOPED_TRACE(line);
        // Defaults supplies the saved maximum that the "--min 400MB" case is checked against.
        ConfigOptions o = Defaults();
        try {
            // Both steps sit inside the try, so a refusal may come from either parsing or
            // applying.
            ApplyToConfig(ParseCommandLine(Split(line)), o);
            ADD_FAILURE() << "accepted";
        } catch (const CliUsageError& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
}

// --sources names exactly the further sources to read; without it the saved ones stand.
TEST(CliOptions, SourcesNameExactlyTheFurtherSourcesRead)
{
    // Builds an ExtraOptions from the four flags in the order srcset, lazy, media, css.
    const auto make = [](bool srcset, bool lazy, bool media, bool css) {
        ExtraOptions x;
        x.m_bSrcset = srcset;
        x.m_bLazy = lazy;
        x.m_bMedia = media;
        x.m_bCss = css;
        return x;
    };
    // The cases show that names match in any case, surrounding spaces are trimmed, repeats are
    // harmless, and "none" clears every flag.
    const std::pair<const char*, ExtraOptions> cases[] = {
        {"http://h/", make(true, false, true, false)}, // the saved record, untouched
        {"--sources none http://h/", make(false, false, false, false)},
        {"--sources ALL http://h/", make(true, true, true, true)},
        {"--sources srcset http://h/", make(true, false, false, false)},
        {"--sources ' Lazy , css' http://h/", make(false, true, false, true)},
        {"--sources media,media,srcset http://h/", make(true, false, true, false)},
        {"--sources=css,lazy,media,srcset http://h/", make(true, true, true, true)},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        // Every case starts from srcset and media set, so "left untouched" and "set to exactly
        // this" give different results.
        ExtraOptions x = make(true, false, true, false);
        CliOptions cli;
        ASSERT_NO_THROW(cli = ParseCommandLine(Split(line)));
        ApplyToExtraOptions(cli, x);
        EXPECT_EQ(x, expected);
    }
    // With no flags the classic sources are still read. Each flag adds its bit on top: lazy and
    // css give classic | LS_LAZY | LS_CSS.
    EXPECT_EQ(LinkSourcesOf(make(false, false, false, false)), kClassicLinkSources);
    EXPECT_EQ(LinkSourcesOf(make(true, true, true, true)), kAllLinkSources);
    EXPECT_EQ(LinkSourcesOf(make(false, true, false, true)), kClassicLinkSources | LS_LAZY | LS_CSS);
}

TEST(CliOptions, TypesAreExactlyTheCheckedOnesAndNewOnesAreAdded)
{
    ConfigOptions o = Defaults();
    const std::size_t before = o.m_fileTypes.size();
    // Copies of the options hold the same type objects, so this one is watched through a second
    // handle.
    const auto shared = o.m_fileTypes.front(); // copies of the options share type objects
    const bool sharedWasChecked = shared->m_bChecked;
    // The list mixes case and the forms "PNG", "*.zip" and ".webp", and repeats png.
    ApplyToConfig(ParseCommandLine(Split("-t PNG,*.zip,.webp,png,jpg http://h/")), o);

    // Every listed type ends up checked under the "*.ext" lower-case form, every other type
    // unchecked, and the repeat counts once.
    EXPECT_EQ(Checked(o), (std::vector<std::string>{"*.jpg", "*.png", "*.webp", "*.zip"}));
    // Only zip and webp were missing from the defaults. New types are appended in the order they
    // first appear.
    ASSERT_EQ(o.m_fileTypes.size(), before + 2) << "zip and webp appended once each";
    EXPECT_EQ(o.m_fileTypes[before]->m_ext, "*.zip");
    // zip receives the description "Compressed File", while webp gets an empty one.
    EXPECT_EQ(o.m_fileTypes[before]->m_desc, "Compressed File");
    EXPECT_EQ(o.m_fileTypes[before + 1]->m_ext, "*.webp");
    EXPECT_EQ(o.m_fileTypes[before + 1]->m_desc, "");
    // ApplyToConfig must not change the checked flag seen through another copy's shared type
    // object.
    EXPECT_EQ(shared->m_bChecked, sharedWasChecked) << "another copy of the options changed";
}

TEST(CliOptions, SizesTakeEveryUnitInAnyCase)
{
    // A bare number means bytes, and unit letters match in any case. 1073741824000 is exactly 1000
    // GB, the upper limit.
    const std::vector<std::pair<const char*, std::int64_t>> cases = {
        {"0", 0},
        {"512", 512},
        {"512B", 512},
        {"512b", 512},
        {"1kb", 1024},
        {"1Kb", 1024},
        {"7 MB", 7 * 1048576LL},
        {"2gB", 2 * 1073741824LL},
        {"1000GB", 1000 * 1073741824LL},
        {"1073741824000", 1000 * 1073741824LL},
    };
    for (const auto& [text, bytes] : cases) {
        SCOPED_TRACE(text);
        // The flag name is passed so the error message can name the option.
        const CliSize s = ParseSize(text, "--min");
        EXPECT_EQ(SizeInBytes(s.value, s.units), bytes);
    }
    // Refused: a fraction, a bare K unit, a unit without a number, one byte over 1000 GB, a value
    // beyond 64 bits, and exponent notation.
    for (const char* bad : {"1000.5", "1 K", "MB", "1073741824001", "99999999999999999999", "1e3"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseSize(bad, "--min"), CliUsageError);
    }
}

TEST(CliOutput, JsonStringsAlwaysParseAndKeepTheText)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"quote \" back \\ slash", "quote \" back \\ slash"},
        {"Filename: a.jpg\r\nInfo: x.\t", "Filename: a.jpg\r\nInfo: x.\t"},
        {std::string("nul\0x\x1f", 6), std::string("nul\0x\x1f", 6)},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7"},
        // Bytes that are not UTF-8 (Latin-1, a cut sequence, an overlong slash) are replaced.
        {"caf\xe9", "caf\xef\xbf\xbd"},
        {"x\xe2\x82", "x\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& [in, expected] : cases) {
        SCOPED_TRACE(in);
        // The JSON text must parse as a value on its own, and its text must equal the expected
        // bytes.
        const std::string literal = JsonString(in);
        qtest::JsonValue v;
        ASSERT_NO_THROW(v = qtest::JsonReader::Parse(literal)) << literal;
        EXPECT_EQ(v.text, expected);
    }
}

} // namespace
