/*
 * Drives COptionsDlg with Qt Test the way a user and the main frame would. Each test checks what
 * an action leaves in the widgets, in the frame's live ConfigOptions, in PersistSettings and in
 * the scripted prompt log. CFakeFrame is the callback client: the dialog calls its ApplyOptions,
 * which copies values back only when the dialog reports a change. The fixture opens a fresh dialog
 * for each test in the frame's order (SetOptions, ClearModified, OnIdle), and TearDown requires
 * every error prompt shown to have been read through LastError. CStartFolderPrompts wraps the
 * scripted prompts to record where each folder picker starts.
 */
#include "ScriptedPrompts.h"

#include "config/ConfigOptions.h"
#include "config/ExtraOptions.h"
#include "config/PersistSettings.h"
#include "tests/support/Sandbox.h"
#include "ui/CoolButton.h"
#include "ui/dialogs/FilterOptsTabDlg.h"
#include "ui/dialogs/MiscOptsTabDlg.h"
#include "ui/dialogs/OptionTypesView.h"
#include "ui/dialogs/OptionsDlg.h"
#include "ui/dialogs/OptionsDlgCallbackClient.h"
#include "ui/dialogs/SourcesOptsTabDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qtest::CScriptedPrompts;
using qtest::TestPrompts;

// Golden options files are compared byte for byte against what Save writes; the root comes from
// the build-defined QUARROW_TEST_DATA_DIR.
const std::string kGoldenDir = std::string(QUARROW_TEST_DATA_DIR) + "/config/golden/";

// Stands in for the main frame: owns the live options and takes the dialog's values the way
// the frame does (only when the dialog reports a change).
class CFakeFrame : public IOptionsDlgCallbackClient {
public:
    void OnOptionsDlgClosed() override { ++m_closed; }
    bool CanApplyOptions() override { return m_canApply; }
    // Counts every call, even one that copies nothing, so tests can tell "the frame was asked"
    // apart from "the frame took values". If nothing is modified, m_live and its m_bModified stay
    // as they were, which is why an OK with no change still leaves m_bModified false.
    void ApplyOptions() override
    {
        ++m_applied;
        if (m_dlg && m_dlg->IsModified()) {
            m_dlg->GetOptions(m_live);
            m_live.m_bModified = true;
        }
    }

    ConfigOptions m_live;
    // Set by Open; while it is null, ApplyOptions only counts the call.
    COptionsDlg* m_dlg = nullptr;
    // False stands for a running job; the dialog sees it only when OnIdle asks CanApplyOptions, so
    // tests change it and then call OnIdle.
    bool m_canApply = true;
    int m_applied = 0;
    int m_closed = 0;
};

// Passes everything to the scripted prompts and remembers where the folder picker started.
class CStartFolderPrompts : public IPrompts {
public:
    void ShowError(QWidget* o, const QString& t, const QString& c) override { TestPrompts().ShowError(o, t, c); }
    void ShowInformation(QWidget* o, const QString& t, const QString& c) override
    {
        TestPrompts().ShowInformation(o, t, c);
    }
    bool AskYesNo(QWidget* o, const QString& t, const QString& c) override { return TestPrompts().AskYesNo(o, t, c); }
    // Records the start folder before forwarding, so a test can check that a later Browse still
    // starts at the shown folder after an earlier pick was cancelled.
    QString ChooseFolder(QWidget* o, const QString& caption, const QString& start) override
    {
        m_starts.push_back(start.toStdString());
        return TestPrompts().ChooseFolder(o, caption, start);
    }
    std::vector<std::string> m_starts;
};

class OptionsDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears queued answers and the seen log left by an earlier test, so Count and Seen cover
        // this test only.
        TestPrompts().Reset();
        // Defaults must be loaded before Open, because Open copies m_live into the controls.
        ASSERT_TRUE(m_frame.m_live.SetDefaults());
        Open();
    }
    // An unexpected error prompt, or an expected one that was never checked through LastError,
    // makes the counts differ and fails the test.
    void TearDown() override { EXPECT_EQ(TestPrompts().Count(CScriptedPrompts::Error), m_errorsSeen); }

    // As the frame opens it: create, show, SetOptions with the live options, ClearModified.
    void Open()
    {
        // The new dialog is built before the assignment destroys any previous one, so the old
        // dialog writes its state on the way out only after the new one has read the settings.
        m_dlg = std::make_unique<COptionsDlg>(m_settings, &m_frame);
        m_frame.m_dlg = m_dlg.get();
        m_dlg->show();
        m_dlg->SetOptions(m_frame.m_live);
        // Filling the controls in SetOptions would leave the modified flags set; clearing them
        // afterwards makes Apply start disabled, as every test expects.
        m_dlg->ClearModified();
        // OnIdle runs the enable pass that asks CanApplyOptions; processEvents lets show and
        // layout events settle before the tests click at widget positions.
        m_dlg->OnIdle();
        QApplication::processEvents();
    }

    CFilterOptsTabDlg& Filter() { return *m_dlg->FilterPage(); }
    CMiscOptsTabDlg& Misc() { return *m_dlg->MiscPage(); }
    CSourcesOptsTabDlg& Sources() { return *m_dlg->SourcesPage(); }
    bool ApplyEnabled() { return m_dlg->ApplyButton()->isEnabled(); }
    std::string LastError()
    {
        // Each call counts one error as checked toward TearDown's comparison, even when the log is
        // empty and an empty string is returned.
        ++m_errorsSeen;
        // Returns the text of the latest prompt of any kind, so callers check the title separately
        // when it matters.
        return TestPrompts().Seen().empty() ? std::string() : TestPrompts().Seen().back().text;
    }

    qtest::TempFolder m_temp;
    PersistSettings m_settings;
    CFakeFrame m_frame;
    // Declared last so it is destroyed first, while m_settings and m_frame, which it refers to,
    // still exist; the column-width test depends on the widths the dialog writes into m_settings
    // when it is destroyed.
    std::unique_ptr<COptionsDlg> m_dlg;
    int m_errorsSeen = 0;
};

TEST_F(OptionsDlgTest, OpensAsTheFrameShowsIt)
{
    EXPECT_EQ(m_dlg->windowTitle(), QString("Options"));
    EXPECT_FALSE(m_dlg->isModal());
    EXPECT_TRUE(m_dlg->FolderEdit()->isReadOnly());
    EXPECT_EQ(m_dlg->FolderEdit()->text().toStdString(), m_frame.m_live.m_downloadFolder.GetPath());
    ASSERT_EQ(m_dlg->Tabs()->count(), 3);
    EXPECT_EQ(m_dlg->Tabs()->tabText(0), QString("Filter"));
    EXPECT_EQ(m_dlg->Tabs()->tabText(1), QString("Misc"));
    EXPECT_EQ(m_dlg->Tabs()->tabText(2), QString("Sources"));
    EXPECT_EQ(m_dlg->Tabs()->currentIndex(), 0);
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_TRUE(m_dlg->OkButton()->isDefault());
    EXPECT_EQ(m_dlg->CancelButton()->text(), QString("Cancel"));
    // Typing is capped at 7 characters; StoredSizesLongerThanTheFieldShowWhole shows that values
    // set by SetOptions are not cut to this length.
    EXPECT_EQ(Filter().MinEdit()->maxLength(), 7);
    EXPECT_EQ(Filter().MinUnits()->count(), 4);
    EXPECT_EQ(Filter().MaxUnits()->itemText(0), QString("byte(s)"));
    EXPECT_EQ(Filter().MaxUnits()->itemText(3), QString("GB"));
    EXPECT_EQ(Filter().TypesView()->ColumnWidth(0), 100);
    EXPECT_EQ(Filter().TypesView()->ColumnWidth(1), 155);
    EXPECT_EQ(Misc().ConcurrentDownloads()->minimum(), 1);
    EXPECT_EQ(Misc().ConcurrentDownloads()->maximum(), 6);
    EXPECT_EQ(Misc().UserAgent()->itemText(1), QString("Internet Explorer 5.0"));
    EXPECT_EQ(Misc().RefreshRate()->itemText(2), QString("HIGH"));
}

TEST_F(OptionsDlgTest, SizeRules)
{
    struct Case {
        const char* minText;
        int minUnits;
        const char* maxText;
        int maxUnits;
        const char* error; // null: accepted
        bool minFocused;   // the field the error points at
    };
    // Worked limits: a max of 1000 GB passes and 1001 GB fails, and 9999999 MB fails because it
    // exceeds 1000 GB, while 9999999 KB passes. Min equal to max passes (2 MB against 2048 KB),
    // but 3 MB against 2 MB fails. When both edits are empty, the error points at min, so min is
    // checked first.
    const Case cases[] = {
        {"0", SU_BYTES, "1000", SU_GB, nullptr, false},
        {"0", SU_BYTES, "1001", SU_GB, "File size value specified for filter must be less than 1000GB", false},
        {"1001", SU_GB, "1", SU_GB, "File size value specified for filter must be less than 1000GB", true},
        {"2", SU_MB, "2048", SU_KB, nullptr, false},
        {"3", SU_MB, "2", SU_MB, "Value for min size value cannot be greater than that of max size.", true},
        {"12a", SU_KB, "350", SU_MB, "Invalid number entered for size filter", true},
        {"1", SU_KB, "", SU_MB, "File size filter cannot be empty", false},
        {"", SU_KB, "", SU_MB, "File size filter cannot be empty", true},
        {"1", SU_KB, "-5", SU_MB, "Invalid number entered for size filter", false},
        {"1", -1, "5", SU_MB, "Invalid selection for file size units", true},
        {"9999999", SU_BYTES, "9999999", SU_KB, nullptr, false},
        {"1", SU_BYTES, "9999999", SU_MB, "File size value specified for filter must be less than 1000GB", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.minText) + " / " + c.maxText);
        m_dlg->Tabs()->setCurrentIndex(1); // the error must bring the Filter page forward
        Filter().MinEdit()->setText(c.minText);
        // Index -1 clears the combo selection, which produces the "Invalid selection" case.
        Filter().MinUnits()->setCurrentIndex(c.minUnits);
        Filter().MaxEdit()->setText(c.maxText);
        Filter().MaxUnits()->setCurrentIndex(c.maxUnits);
        const int appliedBefore = m_frame.m_applied;
        // Called directly rather than through the button, so it runs even when Apply is disabled.
        m_dlg->OnApply();
        if (!c.error) {
            EXPECT_EQ(m_frame.m_applied, appliedBefore + 1);
            // The typed number is stored as is: a max of 2048 with KB units stays 2048, with no
            // conversion to another unit.
            EXPECT_EQ(m_frame.m_live.m_nMaxSize, QString(c.maxText).toInt());
            EXPECT_FALSE(ApplyEnabled());
            continue;
        }
        EXPECT_EQ(LastError(), c.error);
        EXPECT_EQ(TestPrompts().Seen().back().title, "Error");
        EXPECT_EQ(m_frame.m_applied, appliedBefore);
        EXPECT_TRUE(ApplyEnabled()); // the flags stay set
        // On every rejection the Filter page comes forward, and the offending edit gets focus with
        // all its text selected, ready to be retyped.
        EXPECT_EQ(m_dlg->Tabs()->currentIndex(), 0);
        QLineEdit* offending = c.minFocused ? Filter().MinEdit() : Filter().MaxEdit();
        EXPECT_EQ(m_dlg->focusWidget(), offending);
        EXPECT_EQ(offending->selectedText(), offending->text());
    }
}

TEST_F(OptionsDlgTest, ApplyFollowsTheModifiedFlags)
{
    EXPECT_FALSE(ApplyEnabled());
    Filter().MaxUnits()->setFocus();
    // The key goes to the focused combo as a user would press it, so the dialog sees a user change
    // rather than a programmatic one.
    QTest::keyClick(Filter().MaxUnits(), Qt::Key_Down); // MB -> GB, as the user chooses it
    EXPECT_EQ(Filter().MaxUnits()->currentIndex(), SU_GB);
    EXPECT_TRUE(ApplyEnabled());
    // Apply keeps the dialog open, clears the flags and hands the values to the frame. It also
    // puts the current download folder at the front of the recent folders in m_settings.
    QTest::mouseClick(m_dlg->ApplyButton(), Qt::LeftButton);
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_EQ(m_frame.m_applied, 1);
    EXPECT_EQ(m_frame.m_live.m_maxSizeUnits, SU_GB);
    EXPECT_TRUE(m_frame.m_live.m_bModified);
    EXPECT_TRUE(m_dlg->isVisible());
    ASSERT_FALSE(m_settings.m_recentDownloadFolders.empty());
    EXPECT_EQ(m_settings.m_recentDownloadFolders.front(), m_frame.m_live.m_downloadFolder.GetPath());

    // Each page's own kind of change sets a flag.
    const std::vector<std::function<void()>> changes = {
        [&] { QTest::mouseClick(Misc().SkipButton(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8)); }, // on its box
        [&] { QTest::keyClick(Misc().ConcurrentDownloads(), Qt::Key_Up); },
        [&] { QTest::keyClicks(Misc().UserAgent(), "x"); },
        [&] { QTest::keyClicks(Filter().MinEdit(), "0"); },
        [&] {
            // The comma operator runs show before the click, so the view is laid out and
            // CheckBoxRect maps to real pixels in the viewport.
            Filter().TypesView()->show(),
                QTest::mouseClick(Filter().TypesView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  Filter().TypesView()->CheckBoxRect(0).center());
        },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // The first three changes target Misc controls (tab 1) and the last two target Filter
        // controls (tab 0); a control must be on the current page to receive the clicks and keys.
        m_dlg->Tabs()->setCurrentIndex(i < 3 ? 1 : 0);
        QApplication::processEvents();
        // Clearing before each change means the flag checked below can only come from that one
        // change.
        m_dlg->ClearModified();
        changes[i]();
        EXPECT_TRUE(ApplyEnabled()) << "change " << i;
        EXPECT_TRUE(m_dlg->IsModified()) << "change " << i;
    }
}

TEST_F(OptionsDlgTest, ReadOnlyWhileAJobRuns)
{
    m_frame.m_canApply = false;
    // The dialog rereads CanApplyOptions only here, so without this call the controls would keep
    // their enabled state.
    m_dlg->OnIdle();
    EXPECT_FALSE(m_dlg->OkButton()->isEnabled());
    EXPECT_EQ(m_dlg->CancelButton()->text(), QString("Close"));
    EXPECT_FALSE(m_dlg->BrowseButton()->isEnabled());
    EXPECT_FALSE(m_dlg->RecentButton()->isEnabled());
    for (QWidget* control : std::initializer_list<QWidget*>{
             Filter().MinEdit(), Filter().MinUnits(), Filter().MaxEdit(), Filter().MaxUnits(), Filter().AddButton(),
             Filter().RemoveButton(), Misc().SkipButton(), Misc().OverwriteButton(), Misc().RenameButton(),
             Misc().ConcurrentDownloads(), Misc().UserAgent(), Misc().RefreshRate(), Misc().Responsiveness(),
             Sources().SrcsetBox(), Sources().LazyBox(), Sources().MediaBox(), Sources().CssBox()})
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();

    COptionTypesView* view = Filter().TypesView();
    const bool wasChecked = view->Types()[0]->m_bChecked;
    // Clicking a checkbox in the disabled view must not toggle the type or mark the dialog
    // modified.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->CheckBoxRect(0).center());
    EXPECT_EQ(view->Types()[0]->m_bChecked, wasChecked);
    EXPECT_FALSE(ApplyEnabled());

    // accept() is called directly, as Enter would; with OK disabled, the dialog stays open and the
    // frame is never asked to apply.
    m_dlg->accept(); // Enter: the disabled OK does nothing
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_EQ(m_frame.m_applied, 0);

    m_frame.m_canApply = true;
    m_dlg->OnIdle();
    EXPECT_TRUE(m_dlg->OkButton()->isEnabled());
    EXPECT_EQ(m_dlg->CancelButton()->text(), QString("Cancel"));
    EXPECT_TRUE(Misc().UserAgent()->isEnabled());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->CheckBoxRect(0).center());
    // After OnIdle re-enables the view, the same click toggles the type again.
    EXPECT_NE(view->Types()[0]->m_bChecked, wasChecked);
}

TEST_F(OptionsDlgTest, CancelAfterUncheckingLeavesTheLiveOptionsUntouched)
{
    COptionTypesView* view = Filter().TypesView();
    ASSERT_TRUE(m_frame.m_live.m_fileTypes[0]->m_bChecked);
    // The view edits its own copies of the file types, not the live objects, so unchecking in the
    // dialog cannot reach m_live until Apply copies it back.
    EXPECT_NE(view->Types()[0].get(), m_frame.m_live.m_fileTypes[0].get());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->CheckBoxRect(0).center());
    EXPECT_FALSE(view->Types()[0]->m_bChecked);
    EXPECT_TRUE(ApplyEnabled());
    // Cancel closes the dialog and notifies the frame without asking it to apply, so the unchecked
    // type is dropped.
    QTest::mouseClick(m_dlg->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(m_frame.m_closed, 1);
    EXPECT_EQ(m_frame.m_applied, 0);
    EXPECT_TRUE(m_frame.m_live.m_fileTypes[0]->m_bChecked);
    EXPECT_FALSE(m_frame.m_live.m_bModified);
}

TEST_F(OptionsDlgTest, OkWritesTheChangeIntoTheOptionsFileByteExactly)
{
    const std::string golden = qtest::ReadFile(kGoldenDir + "options_default.xml");
    // Resetting to a default-constructed ConfigOptions before Restore keeps any value set by
    // SetDefaults out of the saved file.
    m_frame.m_live = ConfigOptions();
    m_frame.m_live.Restore((kGoldenDir + "options_default.xml").c_str());
    Open();

    COptionTypesView* view = Filter().TypesView();
    ASSERT_EQ(view->Types()[1]->m_ext, "*.jpe");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->CheckBoxRect(1).center());
    Filter().MaxEdit()->setText("500");
    QTest::mouseClick(m_dlg->OkButton(), Qt::LeftButton);
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(m_frame.m_applied, 1);
    EXPECT_EQ(m_frame.m_closed, 1);

    const std::string path = (m_temp.Path() / "QuarrowOptions.xml").string();
    m_frame.m_live.Save(path.c_str());
    std::string expected = golden;
    // The snippet ends on the checked-flag digit of the *.jpe entry, so the next lines can flip
    // that one character to '0'.
    const std::string jpe = "<m_ext>*.jpe</m_ext>\n\t\t\t\t<m_desc>Image File</m_desc>\n\t\t\t\t<m_bChecked>1";
    const std::size_t at = expected.find(jpe);
    ASSERT_NE(at, std::string::npos);
    expected[at + jpe.size() - 1] = '0';
    const std::string max = "<m_nMaxSize>350<";
    ASSERT_NE(expected.find(max), std::string::npos);
    // The golden file's max size of 350 becomes the 500 typed above; every other byte must match
    // the original exactly.
    expected.replace(expected.find(max), max.size(), "<m_nMaxSize>500<");
    EXPECT_EQ(qtest::ReadFile(path), expected);
}

TEST_F(OptionsDlgTest, MiscPageMapsEveryFieldBothWays)
{
    ConfigOptions options = m_frame.m_live;
    options.m_fileSavePolicy = FSP_OVERWRITE;
    options.m_nMaxConcurrentDownloads = 5;
    options.m_userAgent = "Internet Explorer 5.0";
    options.m_dvRefreshRate = LEVEL_HIGH;
    options.m_respFactor = LEVEL_LOW;
    m_dlg->SetOptions(options);
    EXPECT_TRUE(Misc().OverwriteButton()->isChecked());
    ConfigOptions read;
    m_dlg->GetOptions(read);
    EXPECT_EQ(read.m_fileSavePolicy, FSP_OVERWRITE);
    EXPECT_EQ(read.m_nMaxConcurrentDownloads, 5);
    EXPECT_EQ(read.m_userAgent, "Internet Explorer 5.0");
    EXPECT_EQ(read.m_dvRefreshRate, LEVEL_HIGH);
    EXPECT_EQ(read.m_respFactor, LEVEL_LOW);
    EXPECT_EQ(read.m_downloadFolder.GetPath(), options.m_downloadFolder.GetPath());
    // The Misc edits above leave the size filter at the defaults loaded in SetUp, 1 KB, and
    // GetOptions still reads it back.
    EXPECT_EQ(read.m_nMinSize, 1);
    EXPECT_EQ(read.m_minSizeUnits, SU_KB);
    EXPECT_EQ(read.m_fileTypes.size(), options.m_fileTypes.size());

    // An unknown policy selects no button and reads back as Rename.
    options.m_fileSavePolicy = static_cast<FileSavePolicy>(7);
    m_dlg->SetOptions(options);
    EXPECT_FALSE(Misc().SkipButton()->isChecked() || Misc().OverwriteButton()->isChecked() ||
                 Misc().RenameButton()->isChecked());
    m_dlg->GetOptions(read);
    EXPECT_EQ(read.m_fileSavePolicy, FSP_RENAME);
}

// Each box of the Sources page stands for one source, both ways; a change there marks the
// dialog modified but not the classic options.
TEST_F(OptionsDlgTest, SourcesPageMapsEveryBoxBothWaysApartFromTheClassicOptions)
{
    m_dlg->Tabs()->setCurrentWidget(&Sources());
    QApplication::processEvents();
    using Member = bool ExtraOptions::*;
    const std::pair<QCheckBox*, Member> boxes[] = {{Sources().SrcsetBox(), &ExtraOptions::m_bSrcset},
                                                   {Sources().LazyBox(), &ExtraOptions::m_bLazy},
                                                   {Sources().MediaBox(), &ExtraOptions::m_bMedia},
                                                   {Sources().CssBox(), &ExtraOptions::m_bCss}};
    for (const auto& [box, member] : boxes) {
        SCOPED_TRACE(box->text().toStdString());
        ExtraOptions only;
        // All four flags are cleared first, so in each round exactly one source is on.
        only.m_bSrcset = only.m_bLazy = only.m_bMedia = only.m_bCss = false;
        only.*member = true;
        m_dlg->SetExtraOptions(only);
        // Clearing after SetExtraOptions keeps the load itself from counting as a change.
        m_dlg->ClearModified();
        for (const auto& [other, otherMember] : boxes)
            EXPECT_EQ(other->isChecked(), other == box);

        // A click on the box, as the user gives it.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
        EXPECT_FALSE(box->isChecked());
        // The Sources page has its own modified flag: Apply turns on for it while
        // IsOptionsModified stays false.
        EXPECT_TRUE(m_dlg->IsExtraModified());
        EXPECT_TRUE(ApplyEnabled());
        EXPECT_FALSE(m_dlg->IsOptionsModified());
        ExtraOptions back;
        m_dlg->GetExtraOptions(back);
        // Unchecking the only box that was on leaves every source off.
        EXPECT_EQ(back, (ExtraOptions{false, false, false, false}));

        // A second click restores the box, and the read-back equals the options that were set.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
        m_dlg->GetExtraOptions(back);
        EXPECT_EQ(back, only);
    }
}

TEST_F(OptionsDlgTest, ConcurrencyChangesOnlyThroughItsArrowsAndTheUserAgentIsSentAsTyped)
{
    m_dlg->Tabs()->setCurrentIndex(1);
    QSpinBox* concurrent = Misc().ConcurrentDownloads();
    concurrent->setFocus();
    // Typed digits are ignored; the value stays at the default of 3 and changes only through the
    // arrows.
    QTest::keyClicks(concurrent, "5");
    EXPECT_EQ(concurrent->value(), 3);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(concurrent, Qt::Key_Up);
    // Five Ups from 3 stop at the maximum of 6, and nine Downs below stop at the minimum of 1.
    EXPECT_EQ(concurrent->value(), 6);
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(concurrent, Qt::Key_Down);
    EXPECT_EQ(concurrent->value(), 1);

    Misc().UserAgent()->lineEdit()->clear();
    QTest::keyClicks(Misc().UserAgent(), "  My Agent/1.0 (X11) ");
    ConfigOptions read;
    m_dlg->GetOptions(read);
    // Leading and trailing spaces are kept; GetOptions does not trim the agent.
    EXPECT_EQ(read.m_userAgent, "  My Agent/1.0 (X11) ");
    EXPECT_EQ(read.m_nMaxConcurrentDownloads, 1);
    Misc().UserAgent()->setEditText(QString(300, QLatin1Char('a')));
    m_dlg->GetOptions(read);
    // A 300-character agent is cut to 254 characters when read into the options.
    EXPECT_EQ(read.m_userAgent.size(), 254u);
}

TEST_F(OptionsDlgTest, RecentMenu)
{
    // With no recent folders, the menu holds one disabled "None" entry.
    m_dlg->BuildRecentMenu();
    QList<QAction*> entries = m_dlg->RecentButton()->PopupMenu()->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->text(), QString("None"));
    EXPECT_FALSE(entries[0]->isEnabled());

    const std::string current = m_dlg->FolderEdit()->text().toStdString();
    // The list runs newest first; the entry equal to the shown folder is checked and disabled, so
    // the user cannot pick it again.
    m_settings.m_recentDownloadFolders = {"/newest/R&D/", current, "/oldest/"};
    m_dlg->BuildRecentMenu();
    entries = m_dlg->RecentButton()->PopupMenu()->actions();
    ASSERT_EQ(entries.size(), 3);
    // Qt treats a single ampersand as a mnemonic marker, so the menu doubles it to show the path
    // literally.
    EXPECT_EQ(entries[0]->text(), QString("/newest/R&&D/")); // shown as the bare path
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entries[i]->data().toInt(), 5070 + i);
    EXPECT_TRUE(entries[1]->isChecked());
    EXPECT_FALSE(entries[1]->isEnabled());
    EXPECT_FALSE(entries[2]->isChecked());
    EXPECT_TRUE(entries[2]->isEnabled());

    // Picking a recent folder fills the folder edit, selects its text, gives it focus and marks
    // the dialog modified.
    entries[2]->trigger();
    EXPECT_EQ(m_dlg->FolderEdit()->text(), QString("/oldest/"));
    EXPECT_EQ(m_dlg->FolderEdit()->selectedText(), QString("/oldest/"));
    EXPECT_EQ(m_dlg->focusWidget(), m_dlg->FolderEdit());
    EXPECT_TRUE(ApplyEnabled());
}

TEST_F(OptionsDlgTest, FolderPickerStartsInTheShownFolderAndCancelChangesNothing)
{
    CStartFolderPrompts prompts;
    SetPrompts(&prompts);
    const QString shown = m_dlg->FolderEdit()->text();
    // An empty answer acts as a cancelled picker: the shown folder and the modified flags stay
    // unchanged.
    TestPrompts().QueueFolder("");
    QTest::mouseClick(m_dlg->BrowseButton(), Qt::LeftButton);
    EXPECT_EQ(m_dlg->FolderEdit()->text(), shown);
    EXPECT_FALSE(ApplyEnabled());

    TestPrompts().QueueFolder(m_temp.Path().string());
    QTest::mouseClick(m_dlg->BrowseButton(), Qt::LeftButton);
    // The global prompts are restored while the local object still exists, so nothing is left
    // pointing at it once the test returns.
    SetPrompts(&TestPrompts());
    EXPECT_EQ(prompts.m_starts, (std::vector<std::string>{shown.toStdString(), shown.toStdString()}));
    EXPECT_EQ(TestPrompts().Seen().back().title, "Select Download Folder");
    EXPECT_EQ(m_dlg->FolderEdit()->text().toStdString(), m_temp.Path().string());
    EXPECT_EQ(m_dlg->FolderEdit()->selectedText(), m_dlg->FolderEdit()->text());
    EXPECT_TRUE(ApplyEnabled());

    // OK copies the new folder into the live options and puts it at the front of the recent
    // folders.
    QTest::mouseClick(m_dlg->OkButton(), Qt::LeftButton);
    EXPECT_EQ(m_frame.m_live.m_downloadFolder.GetPath(), m_temp.Path().string());
    EXPECT_EQ(m_settings.m_recentDownloadFolders.front(), m_temp.Path().string());
}

TEST_F(OptionsDlgTest, ColumnWidthsComeFromTheSettingsAndAreKeptAtTheEnd)
{
    m_dlg.reset(); // it would keep its own widths on the way out
    m_settings.m_ftViewColWidths = {120, 90};
    Open();
    EXPECT_EQ(Filter().TypesView()->ColumnWidth(0), 120);
    EXPECT_EQ(Filter().TypesView()->ColumnWidth(1), 90);
    // Widths changed in the view are written to the settings when the dialog closes, even through
    // Cancel.
    Filter().TypesView()->SetColumnWidths(130, 170);
    QTest::mouseClick(m_dlg->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(m_settings.m_ftViewColWidths, (std::vector<std::int32_t>{130, 170}));

    m_settings.m_ftViewColWidths = {1, 2, 3}; // not exactly two: the defaults
    // The dialog closed by Cancel still exists here; it is destroyed only after the new one has
    // read {1, 2, 3} and fallen back to the defaults.
    Open();
    EXPECT_EQ(Filter().TypesView()->ColumnWidth(0), 100);
    m_dlg.reset(); // destroyed while open: the widths are kept all the same
    EXPECT_EQ(m_settings.m_ftViewColWidths, (std::vector<std::int32_t>{100, 155}));
}

// Typing stops at 7 characters, but a longer size from a hand-edited options file is shown
// whole and survives an Apply of another change.
TEST_F(OptionsDlgTest, StoredSizesLongerThanTheFieldShowWhole)
{
    m_frame.m_live.m_nMinSize = 12345678;
    m_frame.m_live.m_minSizeUnits = SU_BYTES;
    // Worked check: 12345678 bytes is below 900000000 bytes, and both are far under 1000 GB, so
    // the Apply below passes validation.
    m_frame.m_live.m_nMaxSize = 900000000;
    m_frame.m_live.m_maxSizeUnits = SU_BYTES;
    Open();
    EXPECT_EQ(Filter().MinEdit()->text(), QString("12345678"));
    EXPECT_EQ(Filter().MaxEdit()->text(), QString("900000000"));
    // A Misc change marks the dialog modified, so Apply copies every field, including the long
    // stored sizes.
    Misc().SkipButton()->click();
    const int appliedBefore = m_frame.m_applied;
    m_dlg->OnApply();
    ASSERT_EQ(m_frame.m_applied, appliedBefore + 1);
    EXPECT_EQ(m_frame.m_live.m_fileSavePolicy, FSP_SKIP);
    EXPECT_EQ(m_frame.m_live.m_nMinSize, 12345678);
    EXPECT_EQ(m_frame.m_live.m_nMaxSize, 900000000);

    // A fresh value is typed within the usual 7 characters.
    Filter().MaxEdit()->selectAll();
    // Typing replaces the selected text, but the edit takes only the first 7 characters.
    QTest::keyClicks(Filter().MaxEdit(), "123456789");
    EXPECT_EQ(Filter().MaxEdit()->text(), QString("1234567"));
}

TEST_F(OptionsDlgTest, OkWithoutChangesClosesAndAppliesNothingNew)
{
    QTest::mouseClick(m_dlg->OkButton(), Qt::LeftButton);
    EXPECT_FALSE(m_dlg->isVisible());
    // The frame is still asked to apply once; because IsModified is false, it copies nothing and
    // m_bModified stays false.
    EXPECT_EQ(m_frame.m_applied, 1); // the frame is asked; it takes nothing unmodified
    EXPECT_EQ(m_frame.m_closed, 1);
    EXPECT_FALSE(m_frame.m_live.m_bModified);
}

} // namespace
