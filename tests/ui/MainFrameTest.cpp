// The main window end to end: a page request from the address bar to the final statuses,
// the job state machine around cancels and closing, the recent lists, and what is saved at exit.
#include "FakeXdgOpen.h"
#include "FrameFixture.h"

#include "helpers/AsciiText.h"
#include "helpers/ShellCommand.h"
#include "ui/AddressbarTB.h"
#include "ui/MainStatusBar.h"
#include "ui/MirefoldView.h"
#include "ui/SpecialEdit.h"
#include "ui/dialogs/MiscOptsTabDlg.h"
#include "ui/dialogs/OptionsDlg.h"
#include "ui/dialogs/SourcesOptsTabDlg.h"

#include <QCheckBox>

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <limits>

// Rectangles in failure messages as x,y wxh.
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace qtest {
namespace {

namespace fs = std::filesystem;

// Returns an ASCII upper-case copy, used to seed a revisit of the same address in another case.
std::string Upper(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = HELPERS::UpperAscii(c);
    return out;
}

// Keeps the names that begin with "TFR"; rfind from position 0 only matches at the start, so this
// is a prefix test. The cancel and close tests expect none to remain.
std::vector<std::string> TemporaryFilesIn(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const std::string& name : FilesIn(folder))
        if (name.rfind("TFR", 0) == 0)
            out.push_back(name);
    return out;
}

// The address bar's drop-down lines in display order, to compare with the recent sites list.
std::vector<std::string> ComboLines(const CMainFrame& frame)
{
    std::vector<std::string> out;
    for (int i = 0; i < frame.AddressBar()->Combo()->count(); ++i)
        out.push_back(frame.AddressBar()->Combo()->itemText(i).toStdString());
    return out;
}

TEST_F(FrameTest, EnterInTheAddressBarHarvestsThePageIntoTheList)
{
    ServeGallery();
    CMainFrame& frame = Open();
    EXPECT_EQ(frame.windowTitle(), "Quarrow");
    const std::string url = m_server.Url("/gallery.html");
    // Typing the address key by key and pressing Return goes through the edit as a user would, not
    // through GotoAddress.
    QTest::keyClicks(frame.AddressBar()->Edit(), QString::fromStdString(url));
    QTest::keyClick(frame.AddressBar()->Edit(), Qt::Key_Return);
    // The state changes inside the key handler, before the loop turns.
    EXPECT_EQ(frame.JobState(), FJS_REQUESTING_PAGE);

    ASSERT_TRUE(RunUntilReady());
    const std::map<std::string, DownloadItemStatus> expected = {
        {"a.png", DIS_COMPLETED}, {"b.jpg", DIS_COMPLETED}, {"gone.gif", DIS_ERRORED}};
    EXPECT_EQ(Statuses(), expected);
    // gone.gif answered 404, so it errored and left no file behind.
    EXPECT_EQ(FilesIn(m_downloads.Path()), (std::vector<std::string>{"a.png", "b.jpg"}));
    EXPECT_EQ(ReadFile(m_downloads.Path() / "b.jpg"), std::string(5000, 'b'));
    ASSERT_FALSE(frame.Settings().m_recentSites.empty());
    EXPECT_EQ(frame.Settings().m_recentSites.front(), url);
    EXPECT_EQ(ComboLines(frame), std::vector<std::string>{url});
    // The refresh timer is stopped once the job is over.
    EXPECT_TRUE(CTimerManager::GetInstance()->IsStopped());
    EXPECT_TRUE(TestPrompts().Seen().empty());

    // The status bar text is refreshed by the idle pass, which is called directly here.
    frame.OnIdle();
    EXPECT_EQ(frame.StatusBarParts()->StateText(), "Ready");
    EXPECT_EQ(frame.StatusBarParts()->FolderText().toStdString(), m_downloads.Dir());
}

TEST_F(FrameTest, AFailedPageShowsOneBoxWithTheReasonAndEndsReady)
{
    m_server.AddStatus("/missing.html", 404);
    CMainFrame& frame = Open({m_server.Url("/missing.html"), false, false});
    EXPECT_EQ(frame.JobState(), FJS_REQUESTING_PAGE) << "--url starts at once";
    ASSERT_TRUE(RunUntilReady());
    // A few more turns of the loop: the box must not come back.
    RunUntil([] { return false; }, std::chrono::milliseconds(800));

    // Exactly one box, even after the extra loop turns.
    ASSERT_EQ(TestPrompts().Seen().size(), 1u);
    const auto& box = TestPrompts().Seen()[0];
    EXPECT_EQ(box.kind, CScriptedPrompts::Error);
    EXPECT_EQ(box.title, "Error retrieving URL");
    EXPECT_EQ(box.text, "Could not retrieve requested URL");
    // The HTTP status appears in the box's details, not in its main text.
    EXPECT_NE(box.details.find("404"), std::string::npos) << box.details;
    EXPECT_TRUE(frame.View()->ItemsModel()->Rows().empty());
    EXPECT_TRUE(frame.Settings().m_recentSites.empty()) << "a failed page is no recent site";
}

TEST_F(FrameTest, ANewAddressDuringDownloadsCancelsWithTheWindowDisabledThenStartsIt)
{
    m_server.AddFile("/first.html", "<a href=\"slow.jpg\">s</a>");
    m_server.AddRoute("/slow.jpg", routes::StallMidBody(std::string(200000, 's'), 4000, "image/jpeg"));
    ServeGallery("/second.html");
    CMainFrame& frame = Open({m_server.Url("/first.html"), false, false});
    // Waits until the body of slow.jpg is held and the job is downloading, so the new address
    // arrives mid-transfer.
    ASSERT_EQ(RunUntil([&] { return m_server.StalledCount("/slow.jpg") == 1 && frame.JobState() == FJS_DOWNLOADING; }),
              0);
    ASSERT_EQ(frame.JobState(), FJS_DOWNLOADING);

    frame.AddressBar()->SetText(QString::fromStdString(m_server.Url("/second.html")));
    // Answering No leaves the running job untouched.
    TestPrompts().QueueAnswer(false);
    frame.GotoAddress();
    EXPECT_EQ(frame.JobState(), FJS_DOWNLOADING) << "No changes nothing";

    // Yes starts the cancel: the window is disabled with a wait cursor until it ends.
    TestPrompts().QueueAnswer(true);
    frame.GotoAddress();
    EXPECT_EQ(frame.JobState(), FJS_CANCELING_DOWNLOADS_FOR_NEW_ADDRESS);
    EXPECT_FALSE(frame.isEnabled());
    EXPECT_EQ(frame.cursor().shape(), Qt::WaitCursor);

    // Disabled for as long as the cancel runs, then the second page without a second question.
    bool enabledWhileCanceling = false;
    // Each 5 ms poll notes whether the window was ever enabled during a canceling state, and stops
    // once the second page was requested once and the job is Ready.
    RunUntil([&] {
        enabledWhileCanceling |= IsCancelingState(frame.JobState()) && frame.isEnabled();
        return frame.JobState() == FJS_READY && m_server.RequestCount("/second.html") == 1;
    });
    EXPECT_FALSE(enabledWhileCanceling);
    EXPECT_EQ(frame.JobState(), FJS_READY);
    EXPECT_TRUE(frame.isEnabled());
    EXPECT_NE(frame.cursor().shape(), Qt::WaitCursor);
    // Two questions, both from GotoAddress; the second page starts after the cancel without asking
    // again.
    EXPECT_EQ(TestPrompts().Count(CScriptedPrompts::Question), 2);
    EXPECT_EQ(TestPrompts().Seen().back().title, "Cancel All Downloads?");
    EXPECT_EQ(TestPrompts().Seen().back().text, "Are you sure you want to cancel all current downloads?");
    // The list was cleared for the new page, so the cancelled item is gone from it.
    EXPECT_EQ(Statuses().count("slow.jpg"), 0u) << "the list shows the new page only";
    EXPECT_EQ(Statuses().at("a.png"), DIS_COMPLETED);
    // The cancel also removes the partial files.
    EXPECT_TRUE(TemporaryFilesIn(m_downloads.Path()).empty());
}

TEST_F(FrameTest, CancelAllAsksAndEndsTheJob)
{
    // The server holds the page request without answering, so the job stays in the requesting-page
    // state.
    m_server.AddRoute("/stalled.html", routes::StallBeforeResponse());
    CMainFrame& frame = Open({m_server.Url("/stalled.html"), false, false});
    // The cancel is issued only once the request is held, so it meets the page request instead of
    // racing it.
    ASSERT_TRUE(m_server.WaitForStalled("/stalled.html"));
    TestPrompts().QueueAnswer(true);
    frame.OnCommand(CMainFrame::ID_CANCEL_ALL);
    // Cancelling during the page request goes to the page-cancel state and disables the window.
    EXPECT_EQ(frame.JobState(), FJS_CANCELING_PAGE);
    EXPECT_FALSE(frame.isEnabled());
    ASSERT_TRUE(RunUntilReady());
    EXPECT_TRUE(frame.isEnabled());
    // Cancel All words its question as all downloads, unlike the "all current downloads" asked
    // before a new address.
    EXPECT_EQ(TestPrompts().Seen().back().text, "Are you sure you want to cancel all downloads?");
    EXPECT_EQ(TestPrompts().Count(CScriptedPrompts::Error), 0);
}

// Closing while a job runs: the window goes at once, the program only once the cancel is done.
struct CloseCase {
    const char* name;
    // False: close while the page request is held; true: close while a download is stalled.
    bool duringDownloads;
};

class FrameCloseTest : public FrameTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(FrameCloseTest, HidesAtOnceAndEndsTheProgramAfterTheCancel)
{
    // Once released, the page answers with a link to slow.jpg, whose body then stops partway.
    m_server.AddRoute("/stalled.html", routes::StallBeforeResponse("<a href=\"slow.jpg\">s</a>"));
    m_server.AddRoute("/slow.jpg", routes::StallMidBody(std::string(200000, 's'), 4000, "image/jpeg"));
    // Releasing the page before Open lets the download start, so the close meets a running
    // transfer.
    if (GetParam().duringDownloads)
        m_server.Release("/stalled.html");
    CMainFrame& frame = Open({m_server.Url("/stalled.html"), false, false});
    if (GetParam().duringDownloads) {
        // A file with the temporary prefix and the downloading state together show the transfer is
        // under way.
        RunUntil([&] { return !TemporaryFilesIn(m_downloads.Path()).empty() && frame.JobState() == FJS_DOWNLOADING; });
        ASSERT_EQ(frame.JobState(), FJS_DOWNLOADING);
    } else {
        ASSERT_TRUE(m_server.WaitForStalled("/stalled.html"));
        ASSERT_EQ(frame.JobState(), FJS_REQUESTING_PAGE);
    }

    // Exit hides the window at once, but the frame lives on until the cancel finishes.
    frame.OnCommand(CMainFrame::ID_APP_EXIT);
    EXPECT_FALSE(frame.isVisible());
    EXPECT_FALSE(frame.IsDestroyed());
    // Kept to check that the second close changes nothing.
    const int closing = frame.JobState();
    EXPECT_EQ(closing, GetParam().duringDownloads ? FJS_CLOSING_AFTER_DOWNLOAD_CANCEL : FJS_CLOSING_AFTER_PAGE_CANCEL);
    // A second request to close (a signal, the session's end) must not cut the cancel short.
    EXPECT_FALSE(frame.close());
    EXPECT_FALSE(frame.IsDestroyed());
    EXPECT_EQ(frame.JobState(), closing);

    // The predicate never holds, so only the frame's own quit, with 1, or the 60-second timeout,
    // with 0, ends the loop; 1 proves the frame ended it after the cancel.
    EXPECT_EQ(RunUntil([] { return false; }), 1) << "the frame ends the loop itself";
    EXPECT_TRUE(frame.IsDestroyed());
    EXPECT_EQ(frame.JobState(), FJS_CLOSED);
    EXPECT_TRUE(TemporaryFilesIn(m_downloads.Path()).empty());
    // The settings file is written on the way out.
    EXPECT_TRUE(fs::exists(SettingsPath()));
}

// Each case's name becomes the test's suffix, PageRequest or Downloads.
INSTANTIATE_TEST_SUITE_P(Frame, FrameCloseTest,
                         ::testing::Values(CloseCase{"PageRequest", false}, CloseCase{"Downloads", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stored window rectangle is brought onto the available screen before the window shows:
// no bigger than the screen, no smaller than usable, never off it; one that fits is kept.
TEST_F(FrameTest, StoredWindowRectangleIsBroughtOntoTheScreen)
{
    // What the window may take: the available area less the platform's window frame.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A probe frame is opened and dropped only to measure the window frame the platform adds on
    // each side.
    const QRect room = [this, &screen] {
        const CMainFrame& probe = Open();
        // Each margin is the gap between the client geometry and the frame geometry on that side.
        const QMargins frame(probe.geometry().left() - probe.frameGeometry().left(),
                             probe.geometry().top() - probe.frameGeometry().top(),
                             probe.frameGeometry().right() - probe.geometry().right(),
                             probe.frameGeometry().bottom() - probe.geometry().bottom());
        m_frame.reset();
        return screen.marginsRemoved(frame);
    }();
    // The cases below assume room for at least 640 x 480.
    ASSERT_GE(room.width(), 640);
    ASSERT_GE(room.height(), 480);
    const std::int32_t l = room.left(), t = room.top();
    // The int32 extremes make a stored width and height that overflow any int sum.
    const std::int32_t big = std::numeric_limits<std::int32_t>::max();
    const std::int32_t small = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* name;
        PersistSettings::Rect stored;
        QRect expected; // null: anywhere on the screen, at least usable
    };
    // Stored rectangles are left, top, right, bottom: {l+10, t+20, l+610, t+420} is 600 x 400 at
    // (l+10, t+20) and fits, so it is kept. Huge ones shrink to the room, 1 x 1 grows to the
    // minimum, one off the top-left moves to (l, t), and one past the bottom-right moves back to x
    // = room.right() + 1 - 600, since QRect::right is left + width - 1.
    for (const Case& c : std::vector<Case>{
             {"normal", {l + 10, t + 20, l + 610, t + 420}, QRect(l + 10, t + 20, 600, 400)},
             {"huge", {0, 0, 100000, 100000}, room},
             {"wider than int", {small, small, big, big}, room},
             {"negative size", {l + 600, t + 400, l + 10, t + 20}, QRect()},
             {"tiny",
              {l + 10, t + 20, l + 11, t + 21},
              QRect(l + 10, t + 20, CMainFrame::kMinFrameWidth, CMainFrame::kMinFrameHeight)},
             {"zero", {0, 0, 0, 0}, QRect()},
             {"off to the left and up", {-5000, -5000, -4400, -4600}, QRect(l, t, 600, 400)},
             {"off to the right and down",
              {l + 100000, t + 100000, l + 100600, t + 100400},
              QRect(room.right() + 1 - 600, room.bottom() + 1 - 400, 600, 400)},
             {"half off the right edge",
              {room.right() - 99, t + 20, room.right() + 501, t + 420},
              QRect(room.right() + 1 - 600, t + 20, 600, 400)},
         }) {
        // Saved before each Open so the new frame restores this rectangle.
        PersistSettings seeded;
        seeded.m_frameWinPos = c.stored;
        seeded.Save(nullptr);
        CMainFrame& frame = Open();
        // Reversed and zero rectangles have no single expected place; for them only the screen and
        // minimum-size checks apply.
        if (!c.expected.isNull()) {
            EXPECT_EQ(frame.geometry(), c.expected) << c.name;
        }
        EXPECT_TRUE(screen.contains(frame.frameGeometry()))
            << c.name << ": " << testing::PrintToString(frame.frameGeometry());
        EXPECT_GE(frame.width(), CMainFrame::kMinFrameWidth) << c.name;
        EXPECT_GE(frame.height(), CMainFrame::kMinFrameHeight) << c.name;
        // Drops the frame so the next case starts from a fresh one.
        m_frame.reset();
    }
}

TEST_F(FrameTest, RecentSitesKeepTheNewest20AndMoveARevisitInOtherCaseToTheTop)
{
    ServeGallery("/page.html");
    ServeGallery("/other.html");
    const std::string url = m_server.Url("/page.html");
    PersistSettings seeded;
    // Twenty sites with the gallery address in upper case at index 5, so the list starts full.
    for (int i = 0; i < 20; ++i)
        seeded.m_recentSites.push_back(i == 5 ? Upper(url) : "http://site" + std::to_string(i) + ".example/");
    seeded.Save(nullptr);

    CMainFrame& frame = Open();
    EXPECT_EQ(ComboLines(frame).size(), 20u);
    frame.AddressBar()->SetText(QString::fromStdString(url));
    frame.GotoAddress();
    ASSERT_TRUE(RunUntilReady());
    // A reference to the frame's settings, so the later job's changes show through it.
    const auto& sites = frame.Settings().m_recentSites;
    ASSERT_EQ(sites.size(), 20u);
    // The lower-case revisit goes to the top and its upper-case twin is removed, so the count
    // stays 20 and site0 moves to index 1.
    EXPECT_EQ(sites[0], url);
    EXPECT_EQ(std::count(sites.begin(), sites.end(), Upper(url)), 0) << "no duplicate in other case";
    EXPECT_EQ(sites[1], "http://site0.example/");
    EXPECT_EQ(ComboLines(frame), std::vector<std::string>(sites.begin(), sites.end()));

    // A 21st site pushes out the oldest.
    frame.AddressBar()->SetText(QString::fromStdString(m_server.Url("/other.html")));
    frame.GotoAddress();
    ASSERT_TRUE(RunUntilReady());
    ASSERT_EQ(sites.size(), 20u);
    EXPECT_EQ(sites[0], m_server.Url("/other.html"));
    EXPECT_EQ(sites[1], url);
    EXPECT_EQ(sites.back(), "http://site18.example/");
    EXPECT_EQ(ComboLines(frame), std::vector<std::string>(sites.begin(), sites.end()));
}

TEST_F(FrameTest, RecentCopyMoveFoldersFillTheMenusAndTheDropDowns)
{
    CMainFrame& frame = Open();
    // Emitting aboutToShow makes the frame rebuild the Copy and Move submenus as it would before
    // the menu opens.
    emit frame.ActionsMenu()->aboutToShow();
    for (QMenu* menu : {frame.CopyMenu(), frame.MoveMenu()}) {
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), 3);
        EXPECT_EQ(items[0]->text(), "Ch&oose Folder");
        EXPECT_TRUE(items[1]->isSeparator());
        ASSERT_NE(items[2]->menu(), nullptr);
        EXPECT_EQ(items[2]->text(), "&Recent Folders");
        const QList<QAction*> recent = items[2]->menu()->actions();
        ASSERT_EQ(recent.size(), 1);
        EXPECT_EQ(recent[0]->text(), "None");
        EXPECT_FALSE(recent[0]->isEnabled());
    }

    // Eleven folders f0..f10 overflow the cap of 10 and push out f0, leaving f10..f1.
    for (int i = 0; i < 11; ++i)
        frame.AddRecentCopyMoveFolder("/tmp/f" + std::to_string(i));
    // The other-case revisit drops /tmp/f3 and puts /TMP/F3 in front in its new spelling: F3,
    // f10..f4, f2, f1, so folders[9] is /tmp/f1.
    frame.AddRecentCopyMoveFolder("/TMP/F3"); // a revisit in other case moves to the front
    const auto& folders = frame.Settings().m_recentCopyMoveFolders;
    ASSERT_EQ(folders.size(), 10u);
    EXPECT_EQ(folders[0], "/TMP/F3");
    EXPECT_EQ(folders[1], "/tmp/f10");
    EXPECT_EQ(std::count(folders.begin(), folders.end(), "/tmp/f3"), 0);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), "/tmp/f0"), 0) << "the oldest went";

    emit frame.ActionsMenu()->aboutToShow();
    // Each menu numbers its recent entries upward from its own first id: entry i carries firstId +
    // i.
    const std::pair<QMenu*, int> menus[] = {{frame.CopyMenu(), 5020}, {frame.MoveMenu(), 5060}};
    for (const auto& [menu, firstId] : menus) {
        ASSERT_EQ(menu->actions().size(), 3) << "the old Recent Folders entry was replaced";
        const QList<QAction*> recent = menu->actions()[2]->menu()->actions();
        ASSERT_EQ(recent.size(), 10);
        // Labels lead with "&" and the index, so the digits 0 to 9 serve as mnemonics.
        EXPECT_EQ(recent[0]->text(), "&0 /TMP/F3");
        EXPECT_EQ(recent[9]->text(), "&9 " + QString::fromStdString(folders[9]));
        EXPECT_EQ(recent[0]->data().toInt(), firstId);
        EXPECT_EQ(recent[9]->data().toInt(), firstId + 9);
    }

    // The toolbar's Move button pops up the same list.
    auto* moveButton =
        qobject_cast<QToolButton*>(frame.MainToolBar()->widgetForAction(frame.Action(CMainFrame::ID_MOVE_CHOOSE)));
    ASSERT_NE(moveButton, nullptr);
    ASSERT_NE(moveButton->menu(), nullptr);
    EXPECT_EQ(moveButton->popupMode(), QToolButton::MenuButtonPopup);
    emit moveButton->menu()->aboutToShow();
    const QList<QAction*> items = moveButton->menu()->actions();
    // One choose entry, a separator and the ten folders, labelled without the index but carrying
    // the same ids as the Move submenu.
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(items[0]->text(), "Choose Folder (Move)");
    EXPECT_EQ(items[0]->data().toInt(), CMainFrame::ID_MOVE_CHOOSE);
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), "/TMP/F3");
    EXPECT_EQ(items[2]->data().toInt(), 5060);
}

TEST_F(FrameTest, ARecentFolderEntryCopiesTheSelectionAndABadOneSaysSo)
{
    ServeGallery();
    CMainFrame& frame = Open({m_server.Url("/gallery.html"), false, false});
    ASSERT_TRUE(RunUntilReady());
    TempFolder target;
    frame.AddRecentCopyMoveFolder(target.Path().string());
    frame.View()->selectAll();
    frame.OnIdle();
    // gone.gif errored, so a selection including it disables Copy.
    EXPECT_FALSE(frame.Action(CMainFrame::ID_COPY_CHOOSE)->isEnabled()) << "an errored item is selected";
    // MultiSelection makes selectRow add rows to the selection instead of replacing it.
    frame.View()->setSelectionMode(QAbstractItemView::MultiSelection);
    frame.View()->clearSelection();
    // Selects only the completed rows, a.png and b.jpg.
    for (int row = 0; row < 3; ++row)
        if (frame.View()->ItemsModel()->Item(row)->GetStatus() == DIS_COMPLETED)
            frame.View()->selectRow(row);
    frame.OnIdle();
    ASSERT_TRUE(frame.Action(CMainFrame::ID_COPY_CHOOSE)->isEnabled());

    // Entry 0 of the recent list is the target folder just added.
    frame.OnCommand(CMainFrame::ID_COPY_RECENT_FIRST);
    EXPECT_EQ(FilesIn(target.Path()), (std::vector<std::string>{"a.png", "b.jpg"}));
    EXPECT_EQ(FilesIn(m_downloads.Path()), (std::vector<std::string>{"a.png", "b.jpg"})) << "copied, not moved";

    // This test never added a second recent entry, so the move fails with one error box.
    frame.OnCommand(CMainFrame::ID_MOVE_RECENT_FIRST + 1);
    ASSERT_EQ(TestPrompts().Seen().size(), 1u);
    EXPECT_EQ(TestPrompts().Seen()[0].text, "Could not move selected items to requested folder");
    EXPECT_EQ(TestPrompts().Seen()[0].title, "Error");
}

TEST_F(FrameTest, StatusBarFolderPartEnds200PixelsBeforeTheEdge)
{
    // The folder part is the bar width less 200, but never under 1: 1000 gives 800, 202 gives 2,
    // 201 and anything narrower give 1.
    const std::pair<int, int> widths[] = {{1000, 800}, {400, 200}, {202, 2}, {201, 1}, {50, 1}, {0, 1}};
    for (const auto& [width, expected] : widths)
        EXPECT_EQ(CMainStatusBar::FolderPartWidth(width), expected) << width;

    // In the window, and on its own where it can be made narrower than the state part.
    CMainFrame& frame = Open();
    frame.resize(760, 500);
    // Lets the resize reach the layout before widths are read.
    QCoreApplication::processEvents();
    const int width = frame.StatusBarParts()->width();
    EXPECT_GT(width, 202);
    EXPECT_EQ(frame.StatusBarParts()->FolderPart()->width(), width - 200);

    // A bar of its own can be made narrower than the frame allows.
    CMainStatusBar bar;
    bar.show();
    for (const int narrow : {150, 201, 202}) {
        bar.resize(narrow, 24);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar.FolderPart()->width(), narrow == 202 ? 2 : 1) << narrow;
    }
}

TEST_F(FrameTest, TheStatusBarMenuListsTheDownloadFoldersAndSwitchesWithoutMarkingTheOptions)
{
    TempFolder other;
    PersistSettings seeded;
    // Two seeded folders; at start the frame adds the current download folder at the front, making
    // three.
    seeded.m_recentDownloadFolders = {other.Dir(), "/nowhere/else/"};
    seeded.Save(nullptr);
    CMainFrame& frame = Open();
    const auto& folders = frame.Settings().m_recentDownloadFolders;
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], m_downloads.Dir()) << "the current folder joins the list at start";

    // The caller owns the returned menu; the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(frame.BuildDownloadFolderMenu());
    const QList<QAction*> items = menu->actions();
    // Three folders oldest first, a separator and Choose Folder.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), "/nowhere/else/") << "oldest first";
    // A folder's id is its index in the recent list added to a common base: /nowhere/else/ is
    // folders[2] and carries 5072, so 5071 below picks folders[1], the other temp folder.
    EXPECT_EQ(items[0]->data().toInt(), 5072);
    EXPECT_EQ(items[2]->text().toStdString(), m_downloads.Dir());
    // The current folder is checked and disabled; the others stay selectable.
    EXPECT_TRUE(items[2]->isChecked());
    EXPECT_FALSE(items[2]->isEnabled());
    EXPECT_TRUE(items[1]->isEnabled());
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4]->text(), "Choose Folder");
    EXPECT_EQ(items[4]->data().toInt(), 1001);

    frame.OnCommand(5071);
    EXPECT_EQ(frame.Options().m_downloadFolder.GetPath(), other.Dir());
    EXPECT_EQ(frame.StatusBarParts()->FolderText().toStdString(), other.Dir());
    EXPECT_EQ(folders[0], other.Dir());
    // Switching through the menu moves the folder to the front of the recent list without marking
    // the options modified.
    EXPECT_FALSE(frame.Options().m_bModified);

    TempFolder chosen;
    // The next folder picker answers with this folder.
    TestPrompts().QueueFolder(chosen.Path().string());
    frame.OnCommand(CMainFrame::ID_CHOOSE_DOWNLOAD_FOLDER);
    EXPECT_EQ(TestPrompts().Seen().back().title, "Select Download Folder");
    EXPECT_EQ(frame.Options().m_downloadFolder.GetPath(), chosen.Dir());
    EXPECT_EQ(folders[0], chosen.Dir());
}

TEST_F(FrameTest, GoButtonStartsTheAddressAndADoubleClickOnTheFolderPartOpensThePicker)
{
    ServeGallery();
    CMainFrame& frame = Open();
    frame.AddressBar()->SetText(QString::fromStdString(m_server.Url("/gallery.html")));
    // The Go button starts the address just as Enter does.
    frame.AddressBar()->GoAction()->trigger();
    EXPECT_EQ(frame.JobState(), FJS_REQUESTING_PAGE);
    ASSERT_TRUE(RunUntilReady());
    EXPECT_EQ(Statuses().size(), 3u);

    TestPrompts().QueueFolder(""); // the user cancels the picker
    // A double-click on the folder part opens the same picker as Choose Folder.
    QTest::mouseDClick(frame.StatusBarParts()->FolderPart(), Qt::LeftButton);
    ASSERT_EQ(TestPrompts().Count(CScriptedPrompts::Folder), 1);
    EXPECT_EQ(TestPrompts().Seen().back().title, "Select Download Folder");
    EXPECT_EQ(frame.Options().m_downloadFolder.GetPath(), m_downloads.Dir()) << "Cancel changes nothing";
}

TEST_F(FrameTest, AtExitTheOptionsAreWrittenOnlyAfterAnAppliedChangeAndTheSettingsAlways)
{
    // No change: the options file stays as it was (here: removed after loading).
    Open();
    // Both files are removed after loading, so the checks below see only what exit writes.
    fs::remove(OptionsPath());
    fs::remove(SettingsPath());
    // With no job running, close destroys the frame at once.
    m_frame->close();
    EXPECT_TRUE(m_frame->IsDestroyed());
    EXPECT_FALSE(fs::exists(OptionsPath()));
    EXPECT_TRUE(fs::exists(SettingsPath()));
    m_frame.reset();

    // A change applied in the Options dialog is written.
    WriteOptions([](ConfigOptions&) {});
    CMainFrame& frame = Open();
    fs::remove(OptionsPath());
    frame.OnCommand(CMainFrame::ID_OPTIONS);
    ASSERT_NE(frame.OptionsDlg(), nullptr);
    EXPECT_FALSE(frame.isEnabled()) << "the frame waits for the dialog";
    frame.OptionsDlg()->MiscPage()->ConcurrentDownloads()->setValue(5);
    // OK applies the dialog's values to the frame and re-enables it.
    frame.OptionsDlg()->OnOK();
    EXPECT_TRUE(frame.isEnabled());
    EXPECT_EQ(frame.Options().m_nMaxConcurrentDownloads, 5);
    frame.close();
    ASSERT_TRUE(fs::exists(OptionsPath()));
    // Reads the file back from disk, not from the frame.
    ConfigOptions saved;
    saved.Restore(nullptr);
    EXPECT_EQ(saved.m_nMaxConcurrentDownloads, 5);
}

// The Sources page lives in the second options file: a change there is used by the next
// job, written at exit beside the classic file, and leaves the classic file alone.
TEST_F(FrameTest, SourcesChosenInTheOptionsDialogDecideTheNextJobAndAreSavedBesideTheOptions)
{
    m_server.AddFile("/real.png", std::string(3000, 'r'), "image/png");
    m_server.AddFile("/blank.png", std::string(2000, 'b'), "image/png");
    // The img has a placeholder src and the real picture in data-src, which only the lazy-image
    // source picks up.
    m_server.AddFile("/lazy.html", "<img src=\"blank.png\" data-src=\"real.png\">");
    const std::string extraPath = AppFolder() + ExtraOptions::kFileName;
    // Snapshot of the classic options file, compared byte for byte at the end.
    const std::string optionsText = ReadFile(OptionsPath());

    CMainFrame& frame = Open();
    // With no second options file every source is on, equal to a default ExtraOptions.
    EXPECT_EQ(frame.Extra(), ExtraOptions()) << "no file yet: every source is read";
    frame.OnCommand(CMainFrame::ID_OPTIONS);
    ASSERT_NE(frame.OptionsDlg(), nullptr);
    CSourcesOptsTabDlg* page = frame.OptionsDlg()->SourcesPage();
    EXPECT_TRUE(page->LazyBox()->isChecked());
    page->LazyBox()->setChecked(false);
    page->CssBox()->setChecked(false);
    frame.OptionsDlg()->OnOK();
    EXPECT_FALSE(frame.Extra().m_bLazy);
    EXPECT_FALSE(frame.Extra().m_bCss);
    EXPECT_TRUE(frame.Extra().m_bSrcset);
    EXPECT_FALSE(fs::exists(extraPath)) << "written at exit, as the options are";

    frame.AddressBar()->SetText(QString::fromStdString(m_server.Url("/lazy.html")));
    frame.GotoAddress();
    ASSERT_TRUE(RunUntilReady());
    // With lazy images off only the placeholder is fetched.
    EXPECT_EQ(Statuses(), (std::map<std::string, DownloadItemStatus>{{"blank.png", DIS_COMPLETED}}));

    frame.close();
    ASSERT_TRUE(fs::exists(extraPath));
    ExtraOptions saved;
    saved.Restore(nullptr);
    EXPECT_EQ(saved, frame.Extra());
    EXPECT_EQ(ReadFile(OptionsPath()), optionsText) << "only the Sources page changed";
    m_frame.reset();
    RunUntil([] { return true; }); // takes the quit the closed window left for the loop

    // The next start reads the choice back and, with lazy images switched on again, the
    // real picture behind the placeholder comes too.
    CMainFrame& again = Open();
    // The second frame reads the lazy setting back as off.
    EXPECT_FALSE(again.Extra().m_bLazy);
    again.OnCommand(CMainFrame::ID_OPTIONS);
    EXPECT_FALSE(again.OptionsDlg()->SourcesPage()->LazyBox()->isChecked());
    again.OptionsDlg()->SourcesPage()->LazyBox()->setChecked(true);
    again.OptionsDlg()->OnOK();
    again.AddressBar()->SetText(QString::fromStdString(m_server.Url("/lazy.html")));
    again.GotoAddress();
    ASSERT_TRUE(RunUntilReady());
    // The placeholder is there from the first job, so the rename policy numbers it.
    EXPECT_EQ(Statuses(), (std::map<std::string, DownloadItemStatus>{{"blank(0).png", DIS_COMPLETED},
                                                                     {"real.png", DIS_COMPLETED}}));
    EXPECT_EQ(ReadFile(m_downloads.Path() / "real.png"), std::string(3000, 'r'));
}

// The start-up route of the browser button (-o --url): the address waits for the dialog
// and is fetched only if the dialog applied its values.
class FrameOptionsRouteTest : public FrameTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FrameOptionsRouteTest, StartsTheAddressOnlyAfterTheDialogApplied)
{
    // true answers the dialog with OK, false with Cancel.
    const bool ok = GetParam();
    ServeGallery();
    const std::string url = m_server.Url("/gallery.html");
    // The second field set asks for the Options dialog first; the address is filled in but waits.
    CMainFrame& frame = Open({url, true, false});
    EXPECT_EQ(frame.AddressBar()->GetText().toStdString(), url);
    ASSERT_NE(frame.OptionsDlg(), nullptr);
    EXPECT_TRUE(frame.OptionsDlg()->isVisible());
    EXPECT_FALSE(frame.isEnabled());
    EXPECT_EQ(frame.JobState(), FJS_READY);
    // Turns the loop for 300 ms to show that no request leaves while the dialog is open.
    RunUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(m_server.RequestCount("/gallery.html"), 0u) << "nothing before the dialog closes";

    if (ok) {
        // OK starts the held address at once.
        frame.OptionsDlg()->OnOK();
        EXPECT_EQ(frame.JobState(), FJS_REQUESTING_PAGE);
        ASSERT_TRUE(RunUntilReady());
        EXPECT_EQ(Statuses().at("a.png"), DIS_COMPLETED);
    } else {
        frame.OptionsDlg()->OnCancel();
        // After Cancel the loop turns again to show the address never starts.
        RunUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_EQ(frame.JobState(), FJS_READY);
    }
    EXPECT_TRUE(frame.isEnabled());
    EXPECT_EQ(m_server.RequestCount("/gallery.html"), ok ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Frame, FrameOptionsRouteTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "OK" : "Cancel"); });

TEST_F(FrameTest, AMalformedCommandLineLeavesTheAddressEmpty)
{
    // The third field set marks the command line malformed, so the given address is dropped.
    CMainFrame& frame = Open({"http://a.example/", false, true});
    EXPECT_EQ(frame.AddressBar()->GetText(), "");
    EXPECT_EQ(frame.JobState(), FJS_READY);
}

TEST_F(FrameTest, GotoAddressStopsWithABoxWhenTheDownloadFolderCannotBeMade)
{
    // A plain file where a folder is needed makes the sub folder impossible to create.
    m_home.Write("plainfile", "x");
    WriteOptions([this](ConfigOptions& o) { o.m_downloadFolder = m_home.Dir() + "plainfile/sub/"; });
    ServeGallery();
    CMainFrame& frame = Open({m_server.Url("/gallery.html"), false, false});
    EXPECT_EQ(frame.JobState(), FJS_READY);
    // One box and no request: the job stops before the page is fetched.
    ASSERT_EQ(TestPrompts().Seen().size(), 1u);
    EXPECT_EQ(TestPrompts().Seen()[0].text, "Could not create download folder: " + m_home.Dir() + "plainfile/sub/");
    EXPECT_EQ(m_server.RequestCount("/gallery.html"), 0u);

    // Open Download Folder tries to create the folder again, fails, and shows a longer box without
    // calling the shell.
    frame.OnCommand(CMainFrame::ID_OPEN_DOWNLOAD_FOLDER);
    ASSERT_EQ(TestPrompts().Seen().size(), 2u);
    EXPECT_EQ(TestPrompts().Seen()[1].text, "Could not open download folder because it does not exist\n"
                                            "Attempt to create specified download folder failed as well!\n"
                                            "Please choose another downloader and try again");
    EXPECT_TRUE(m_opened.empty());
}

// Open Download Folder, Help and Check for Updates with the real opener and a fake
// xdg-open: every way the opener can fail ends in the command's box with the reason.
TEST_F(FrameTest, OpenerFailuresEndInTheCommandsBoxWithTheReason)
{
    // PATH points at the fake opener before the frame exists.
    CFakeXdgOpen xdgOpen;
    fs::create_directories(m_home.Path() / "config/Orlendi");
    // Stores a help file path so Help Contents has a target to hand to the opener.
    m_home.Write("config/Orlendi/registry.ini", "[Software\\Orlendi\\Quarrow]\nHelpFilePath=/opt/q/help/index.html\n");
    // Set before Open, so the frame keeps its real opener and runs xdg-open.
    m_recordShell = false;
    CMainFrame& frame = Open();
    // The frame's opener, a direct child, is kept to wait below until no opener runs.
    const auto* opener = frame.findChild<CShellOpener*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(opener, nullptr);

    // Each case pairs a fake exit status, or a kill, with the reason text the box must carry.
    const std::vector<OpenerFailure> cases = OpenerFailures();
    struct Command {
        int id;
        std::string lead;
        std::string title;
    };
    // Each command's box has its own title; only Check for Updates puts a lead line before the
    // reason.
    const std::vector<Command> commands{{CMainFrame::ID_OPEN_DOWNLOAD_FOLDER, "", "Error"},
                                        {CMainFrame::ID_HELP_CONTENTS, "", "Error opening help"},
                                        {CMainFrame::ID_CHECK_UPDATES, "Could not open the updates page!\n", "Error"}};
    for (const OpenerFailure& c : cases) {
        for (const Command& command : commands) {
            // Cleared each round so Seen()[0] is this command's box.
            TestPrompts().Reset();
            if (c.status < 0)
                xdgOpen.SetKilled();
            else
                xdgOpen.SetStatus(c.status);
            frame.OnCommand(command.id);
            // The box comes only after the opener process ends, so the loop runs until it appears.
            ASSERT_TRUE(WaitUntil([] { return !TestPrompts().Seen().empty(); }))
                << c.name << ", command " << command.id;
            EXPECT_EQ(TestPrompts().Seen()[0].kind, CScriptedPrompts::Error);
            EXPECT_EQ(TestPrompts().Seen()[0].title, command.title) << c.name << ", command " << command.id;
            EXPECT_EQ(TestPrompts().Seen()[0].text, command.lead + c.reason) << c.name << ", command " << command.id;
        }
    }

    TestPrompts().Reset();
    // With status 0 all three commands succeed without a box.
    xdgOpen.SetStatus(0);
    for (const Command& command : commands)
        frame.OnCommand(command.id);
    // Running() counts openers still in progress; waiting for 0 makes sure no late box is missed.
    ASSERT_TRUE(WaitUntil([opener] { return opener->Running() == 0; }));
    EXPECT_TRUE(TestPrompts().Seen().empty());

    // The window is not held while the opener runs.
    xdgOpen.SetStatus(4);
    // Holding makes the opener wait while the command returns.
    xdgOpen.Hold();
    frame.OnCommand(CMainFrame::ID_OPEN_DOWNLOAD_FOLDER);
    EXPECT_FALSE(xdgOpen.Ended()) << "the command waited for xdg-open";
    xdgOpen.Release();
    ASSERT_TRUE(WaitUntil([] { return !TestPrompts().Seen().empty(); }));
    // Once released, status 4 ends in the unknown-error text.
    EXPECT_EQ(TestPrompts().Seen()[0].text, "Unknown error while executing shell command!");
}

TEST_F(FrameTest, OpenFolderHelpAndUpdatesGoToTheShell)
{
    // Removes the download folder; Open Download Folder creates it again.
    fs::remove_all(m_downloads.Path());
    CMainFrame& frame = Open();
    frame.OnCommand(CMainFrame::ID_OPEN_DOWNLOAD_FOLDER);
    EXPECT_TRUE(fs::is_directory(m_downloads.Path())) << "created when missing";

    // No help path is stored yet, so Help shows a box and records no open.
    frame.OnCommand(CMainFrame::ID_HELP_CONTENTS);
    ASSERT_EQ(TestPrompts().Seen().size(), 1u);
    EXPECT_EQ(TestPrompts().Seen()[0].text, "Could not locate help file!");
    EXPECT_EQ(TestPrompts().Seen()[0].title, "Error opening help");

    fs::create_directories(m_home.Path() / "config/Orlendi");
    m_home.Write("config/Orlendi/registry.ini", "[Software\\Orlendi\\Quarrow]\nHelpFilePath=/opt/q/help/index.html\n");
    frame.OnCommand(CMainFrame::ID_HELP_CONTENTS);
    frame.OnCommand(CMainFrame::ID_CHECK_UPDATES);
    // The recorder got three targets in order: the download folder, the help file and the updates
    // address.
    ASSERT_EQ(m_opened.size(), 3u);
    EXPECT_EQ(m_opened[0], m_downloads.Dir());
    EXPECT_EQ(m_opened[1], "/opt/q/help/index.html");
    // Only the path and query part of the updates address is checked.
    EXPECT_NE(m_opened[2].find("/quarrow/updates.php?ver=1.2.0.1&referer=quarrow_update"), std::string::npos);
    // No new box appeared after the help path was stored.
    EXPECT_EQ(TestPrompts().Seen().size(), 1u);
}

TEST_F(FrameTest, MenusCarryTheirLabelsIdsAndAccelerators)
{
    CMainFrame& frame = Open();
    const struct {
        int id;
        const char* text;
        const char* shortcut;
    } commands[] = {
        {CMainFrame::ID_OPTIONS, "O&ptions...\tAlt+O", "Alt+O"},
        {CMainFrame::ID_OPEN, "&Open\tEnter", ""},
        {CMainFrame::ID_DELETE, "&Delete\tDel", ""},
        {CMainFrame::ID_DOWNLOAD_IN_BROWSER, "Download Using &Browser\tCtrl+B", "Ctrl+B"},
        {CMainFrame::ID_PROPERTIES, "P&roperties\tF4", "F4"},
        {CMainFrame::ID_OPEN_DOWNLOAD_FOLDER, "Open &Download Folder\tCtrl+D", "Ctrl+D"},
        {CMainFrame::ID_HELP_CONTENTS, "&Help Contents...\tF1", "F1"},
        {CMainFrame::ID_FOCUS_ADDRESS, "Address", "Alt+D"},
        {CMainFrame::ID_APP_EXIT, "E&xit", ""},
    };
    // Text carries the key after a tab; Open and Delete name Enter and Del there but have no
    // shortcut of their own, hence the empty expectations.
    for (const auto& c : commands) {
        QAction* action = frame.Action(c.id);
        ASSERT_NE(action, nullptr) << c.id;
        EXPECT_EQ(action->text(), c.text);
        EXPECT_EQ(action->data().toInt(), c.id);
        EXPECT_EQ(action->shortcut().toString(), c.shortcut) << c.text;
    }
    EXPECT_EQ(frame.Action(CMainFrame::ID_DELETE)->statusTip(), "Delete selected");
    EXPECT_EQ(frame.Action(CMainFrame::ID_DOWNLOAD_IN_BROWSER)->toolTip(), "Open in browser");

    // The toolbar shares the menu's actions, in its order, separators included.
    QStringList layout;
    for (QAction* action : frame.MainToolBar()->actions())
        layout << (action->isSeparator() ? QStringLiteral("|") : QString::number(action->data().toInt()));
    EXPECT_EQ(layout.join(' '), "32815 | 32795 | 32797 32782 | 32817 32818 32824 | 32803 | 32808 | 32804 | 32811");

    // Toggling the toolbar hides it and unchecks its view action; the status bar works the same
    // way.
    frame.OnCommand(CMainFrame::ID_VIEW_TOOLBAR);
    EXPECT_TRUE(frame.MainToolBar()->isHidden());
    EXPECT_FALSE(frame.Action(CMainFrame::ID_VIEW_TOOLBAR)->isChecked());
    frame.OnCommand(CMainFrame::ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(frame.StatusBarParts()->isHidden());
    EXPECT_FALSE(frame.Action(CMainFrame::ID_VIEW_STATUS_BAR)->isChecked());

    // Idle update with nothing selected and no job.
    frame.OnIdle();
    // With no selection and no job these actions are all disabled, while Open Download Folder
    // stays available.
    for (const int id : {32795, 32797, 32782, 32817, 32818, 32824, 32803, 32808})
        EXPECT_FALSE(frame.Action(id)->isEnabled()) << id;
    EXPECT_TRUE(frame.Action(CMainFrame::ID_OPEN_DOWNLOAD_FOLDER)->isEnabled());
}

} // namespace
} // namespace qtest
