// The second options file: its exact text, where it lives, and a reader that keeps every
// value it can read and takes the default for the rest.
#include "config/ConfigOptions.h"
#include "config/ExtraOptions.h"
#include "config/PersistSettings.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kGoldenDir = std::string(QUARROW_TEST_DATA_DIR) + "/config/golden/";

std::string Golden(const std::string& name) { return qtest::ReadFile(kGoldenDir + name); }

ExtraOptions Make(bool srcset, bool lazy, bool media, bool css)
{
    ExtraOptions x;
    x.m_bSrcset = srcset;
    x.m_bLazy = lazy;
    x.m_bMedia = media;
    x.m_bCss = css;
    return x;
}

class ExtraOptionsTest : public ::testing::Test {
protected:
    qtest::TempFolder m_root;
    // Members are built in declaration order, so m_root exists before HOME and the XDG folders are
    // pointed into it; Save(nullptr) and Restore(nullptr) in these tests then use the app folder
    // under the data home that AppFolder names.
    qtest::ScopedEnv m_home{"HOME", (m_root.Path() / "home").string()};
    qtest::ScopedEnv m_data{"XDG_DATA_HOME", (m_root.Path() / "data").string()};
    qtest::ScopedEnv m_config{"XDG_CONFIG_HOME", (m_root.Path() / "config").string()};

    fs::path AppFolder() const { return m_root.Path() / "data/Orlendi/Quarrow"; }

    // What a restore of this file text gives, starting from a record with nothing on.
    ExtraOptions RestoredFrom(const std::string& text) const
    {
        const fs::path file = m_root.Write("extra.xml", text);
        // Starting with all four values off makes defaulting visible: any value that comes back on
        // was defaulted, not kept from the record.
        ExtraOptions x = Make(false, false, false, false);
        x.Restore(file.c_str());
        return x;
    }
};

TEST_F(ExtraOptionsTest, WritesTheGoldenFilesAndReadsThemBack)
{
    // Both directions are checked: the written text must equal the golden file byte for byte, and
    // restoring each golden file must give back the record that wrote it.
    EXPECT_EQ(ExtraOptions().ToXml(), Golden("extra_options_default.xml"));
    EXPECT_EQ(Make(false, true, false, true).ToXml(), Golden("extra_options_mixed.xml"));
    EXPECT_EQ(RestoredFrom(Golden("extra_options_mixed.xml")), Make(false, true, false, true));
    EXPECT_EQ(RestoredFrom(Golden("extra_options_default.xml")), ExtraOptions());
}

// Beside the options file, under its own name; saving one file never touches the other.
TEST_F(ExtraOptionsTest, LivesBesideTheOptionsFileAndLeavesItAlone)
{
    ExtraOptions first;
    first.Restore(nullptr);
    EXPECT_EQ(first, ExtraOptions()); // first start: the defaults, nothing written
    EXPECT_FALSE(fs::exists(AppFolder()));

    ConfigOptions options;
    options.Restore(nullptr);
    options.m_bModified = true;
    options.Save(nullptr);
    // The options file's text is captured here so the later check can show that saving the extra
    // file left it byte for byte unchanged.
    const std::string optionsText = qtest::ReadFile(AppFolder() / ConfigOptions::kFileName);

    const ExtraOptions saved = Make(true, false, true, false);
    saved.Save(nullptr);
    EXPECT_EQ(qtest::FilesIn(AppFolder()),
              (std::vector<std::string>{ExtraOptions::kFileName, ConfigOptions::kFileName}));
    EXPECT_EQ(qtest::ReadFile(AppFolder() / ExtraOptions::kFileName), saved.ToXml());
    EXPECT_EQ(qtest::ReadFile(AppFolder() / ConfigOptions::kFileName), optionsText);

    ExtraOptions back;
    back.Restore(nullptr);
    EXPECT_EQ(back, saved);

    // And the other way round: the options file is saved, the extra file stays.
    options.m_nMaxConcurrentDownloads = 7;
    options.Save(nullptr);
    back.Restore(nullptr);
    EXPECT_EQ(back, saved);
}

TEST_F(ExtraOptionsTest, ReaderKeepsWhatItCanReadAndDefaultsTheRest)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    struct Case {
        const char* what;
        std::string text;
        ExtraOptions expected;
    };
    // Per these cases, a missing or unreadable value defaults to on for srcset, lazy and media and
    // to off for css; for example, values missing reads only media as off, so the result has
    // srcset and lazy on and media and css off. Values parsed before a cut-off are kept, unknown
    // elements, attributes and versions are passed over, and spellings other than the writer's
    // lower case, such as yes or FALSE, count as unreadable.
    const Case cases[] = {
        {"empty file", "", ExtraOptions()},
        {"not XML", "\x01\x02garbage", ExtraOptions()},
        {"another record", head + "<boost_serialization signature=\"serialization::archive\"/>", ExtraOptions()},
        {"no link sources", head + "<QuarrowExtraOptions version=\"1\"/>", ExtraOptions()},
        {"one value damaged",
         head + "<QuarrowExtraOptions version=\"1\"><linkSources srcset=\"yes\" lazy=\"false\" media=\"false\" "
                "css=\"false\"/></QuarrowExtraOptions>",
         Make(true, false, false, false)},
        {"values missing", head + "<QuarrowExtraOptions><linkSources media=\"false\"/></QuarrowExtraOptions>",
         Make(true, true, false, false)},
        {"cut short after the values",
         head + "<QuarrowExtraOptions version=\"1\">\n\t<linkSources srcset=\"false\" lazy=\"false\"/>\n</Quarr",
         Make(false, false, true, false)},
        {"cut short inside the element",
         head + "<QuarrowExtraOptions version=\"1\">\n\t<linkSources srcset=\"false\" lazy=\"fal",
         Make(false, true, true, false)},
        {"a newer release's file",
         head + "<QuarrowExtraOptions version=\"7\"><future a=\"1\"/><linkSources css=\"false\" srcset=\"false\" "
                "later=\"x\"/><more/></QuarrowExtraOptions>",
         Make(false, true, true, false)},
        {"letter case is not the writer's",
         head + "<QuarrowExtraOptions><linkSources srcset=\"FALSE\" lazy=\"False\"/></QuarrowExtraOptions>",
         ExtraOptions()},
    };
    // The case name goes into the failure message, because one test walks every case.
    for (const Case& c : cases)
        EXPECT_EQ(RestoredFrom(c.text), c.expected) << c.what;
}

} // namespace
