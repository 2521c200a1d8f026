/*
 * Checks the download list view end to end against a fixture view, its recording parent and
 * scripted prompts: how each status is rendered in the cells, merging of refreshed items by id,
 * sorting and the header's sort arrow, showing, hiding, dragging and saving columns, the
 * selection-driven command checks, and the open, cancel, copy, move and delete commands. Each test
 * feeds items through UpdateItems and then reads the model rows, the header state or the recorded
 * parent calls and prompts. The file tests run against completed items whose files really exist in
 * a temporary folder, so the idle check can find the ones that have gone.
 */
#include "FakeXdgOpen.h"
#include "ViewFixture.h"
#include "app/MainLoop.h"
#include "support/Sandbox.h"
#include "ui/DownloadItemsDelegate.h"
#include "ui/FileIconCache.h"
#include "ui/HeaderMgr.h"
#include "ui/SpecialHeaderCtrl.h"
#include "ui/TimerManager.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QToolTip>

#include <algorithm>
#include <filesystem>
#include <map>

namespace qtest {
namespace {

// One row's input (status, byte size, bytes transferred) together with the exact text expected in
// each numeric and progress column.
struct CellCase {
    DownloadItemStatus status;
    std::int64_t size;
    std::int64_t transferred;
    const char* sizeText;
    const char* progress;
    const char* speed;
    const char* transferredText;
    const char* remaining;
};

TEST_F(ViewTest, CellTextsOfEveryStatus)
{
    const CellCase cases[] = {
        {DIS_QUEUED, 0, 0, "Unknown", "Queued", "--   ", "--   ", "--   "},
        {DIS_IN_PROGRESS, 2048, 1024, "2 KB", "In progress", "1 KB/s", "1 KB", "1 KB"},
        {DIS_IN_PROGRESS, 0, 1536, "???", "In progress", "1.5 KB/s", "1.5 KB", "???"},
        {DIS_COMPLETED, 1536, 1536, "1.5 KB", "Completed", "--   ", "1.5 KB", "0 bytes"},
        {DIS_CANCELLED, 4096, 100, "--   ", "Cancelled", "--   ", "--   ", "--   "},
        {DIS_ERRORED, 4096, 0, "--   ", "Errored", "--   ", "--   ", "--   "},
        {DIS_DELETED, 1000, 1000, "--   ", "Deleted", "--   ", "--   ", "--   "},
        {DIS_SKIPPED, 123456789, 0, "117.7 MB", "Skipped", "--   ", "--   ", "--   "},
        {DIS_SKIPPED, 0, 0, "--  ", "Skipped", "--   ", "--   ", "--   "},
    };
    std::vector<DownloadItemPtr> items;
    // The index doubles as the item id, so the default ascending sort by id keeps row i equal to
    // case i.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        items.push_back(MakeItem(static_cast<std::int32_t>(i), "f" + std::to_string(i) + ".jpg", cases[i].status,
                                 cases[i].size, cases[i].transferred));
    m_view->UpdateItems(items);
    ASSERT_EQ(m_view->ItemsModel()->rowCount(), static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const int row = static_cast<int>(i); // sorted by id, ascending
        const CellCase& c = cases[i];
        SCOPED_TRACE(DownloadItemStatusName(c.status));
        // The Id column shows the id plus one, so id 0 is listed as "1".
        EXPECT_EQ(Cell(row, COL_ID), std::to_string(i + 1));
        EXPECT_EQ(Cell(row, COL_FILE_NAME), "f" + std::to_string(i) + ".jpg");
        EXPECT_EQ(Cell(row, COL_SIZE), c.sizeText);
        EXPECT_EQ(Cell(row, COL_PROGRESS), c.progress);
        EXPECT_EQ(Cell(row, COL_SPEED), c.speed);
        EXPECT_EQ(Cell(row, COL_TRANSFERRED), c.transferredText);
        EXPECT_EQ(Cell(row, COL_REMAINING), c.remaining);
        EXPECT_EQ(Cell(row, COL_SOURCE), "http://files.example/f" + std::to_string(i) + ".jpg");
        // Status icons for all but the item in progress, which shows a bar.
        const QVariant icon = m_view->ItemsModel()->index(row, COL_PROGRESS).data(Qt::DecorationRole);
        // Only an in-progress item has no decoration icon; every other status must carry a
        // non-null status icon.
        EXPECT_EQ(icon.value<QIcon>().isNull(), c.status == DIS_IN_PROGRESS);
    }
    using M = CDownloadItemsModel;
    EXPECT_EQ(M::CellAlignment(COL_ID), Qt::AlignCenter);
    for (int type : {COL_SIZE, COL_SPEED, COL_TRANSFERRED, COL_REMAINING})
        EXPECT_TRUE(M::CellAlignment(type) & Qt::AlignRight) << type;
    for (int type : {COL_FILE_NAME, COL_PROGRESS, COL_SOURCE})
        EXPECT_TRUE(M::CellAlignment(type) & Qt::AlignLeft) << type;
}

TEST_F(ViewTest, UpdatesMergeByIdAppendNewOnesAndReachThePropertiesDialog)
{
    // Item a's pointer is captured so the test can later show that the second update writes into
    // it rather than replacing it.
    m_view->UpdateItems({MakeItem(0, "a.png", DIS_QUEUED), MakeItem(1, "b.png", DIS_QUEUED)});
    const DownloadItemPtr shownA = m_view->ItemsModel()->Item(0);
    // Item 1 is marked as the properties item, so an update that brings a new item 1 is handed to
    // the parent's properties dialog.
    m_view->SetPropertiesItem(1);
    const DownloadItemPtr newB = MakeItem(1, "b.png", DIS_COMPLETED, 10, 10);
    // The update arrives unordered and mixes existing ids (0, 1) with a new one (2). Rows still
    // come out sorted by id, and the new id is inserted.
    m_view->UpdateItems({newB, MakeItem(2, "c.png", DIS_QUEUED), MakeItem(0, "a.png", DIS_ERRORED)});
    EXPECT_EQ(IdsInOrder(), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(m_view->ItemsModel()->Item(0), shownA) << "a row keeps its item; the data is copied in";
    EXPECT_EQ(shownA->GetStatus(), DIS_ERRORED);
    EXPECT_EQ(Cell(1, COL_PROGRESS), "Completed");
    ASSERT_EQ(m_parent.m_propertiesShown.size(), 1u);
    // The parent receives the freshly passed pointer, not the row's older one, and receives it
    // exactly once.
    EXPECT_EQ(m_parent.m_propertiesShown[0], newB);

    // Ids outside a job's sequence numbers still merge by id.
    m_view->UpdateItems({MakeItem(-7, "neg.png", DIS_QUEUED), MakeItem(1 << 30, "big.png", DIS_QUEUED)});
    m_view->UpdateItems({MakeItem(-7, "neg.png", DIS_ERRORED), MakeItem(1 << 30, "big.png", DIS_ERRORED)});
    // -7 sorts before 0 and 1 << 30 after 2, so ids are compared as plain signed integers.
    EXPECT_EQ(IdsInOrder(), (std::vector<std::int32_t>{-7, 0, 1, 2, 1 << 30}));
    EXPECT_EQ(Cell(0, COL_PROGRESS), "Errored");
    EXPECT_EQ(Cell(4, COL_PROGRESS), "Errored");

    m_view->ClearPropertiesItem();
    // With the properties item cleared, the same update no longer reaches the parent, which leaves
    // the recorded count at one.
    m_view->UpdateItems({MakeItem(1, "b.png", DIS_COMPLETED, 10, 10)});
    EXPECT_EQ(m_parent.m_propertiesShown.size(), 1u);

    m_view->ClearItems();
    EXPECT_EQ(m_view->ItemsModel()->rowCount(), 0);
    // Clearing resets the delegate's tracked content widths. Going by these values, a cleared Id
    // column reports 28 and Source reports 5.
    EXPECT_EQ(m_view->ItemsDelegate()->ContentWidth(COL_ID), 28);
    EXPECT_EQ(m_view->ItemsDelegate()->ContentWidth(COL_SOURCE), 5);
}

TEST_F(ViewTest, ProgressSortsByStatusAndHeaderClicksFlipTheDirection)
{
    // The statuses are listed in the order an ascending Progress sort must put them, from Deleted
    // first to Completed last.
    const DownloadItemStatus order[] = {DIS_DELETED, DIS_SKIPPED,     DIS_ERRORED,  DIS_CANCELLED,
                                        DIS_QUEUED,  DIS_IN_PROGRESS, DIS_COMPLETED};
    // Fed in a scrambled order; the id is the place the status must end up in.
    std::vector<DownloadItemPtr> items;
    for (int i : {3, 6, 0, 5, 1, 4, 2})
        items.push_back(MakeItem(i, "f" + std::to_string(i), order[i], 100, i == 5 ? 50 : (i == 6 ? 100 : 0)));
    m_view->UpdateItems(items);
    EXPECT_EQ(m_view->SortType(), COL_ID);
    EXPECT_EQ(IdsInOrder(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6}));

    // The first click on a column that is not yet sorted sorts it ascending. Because id i was
    // given status order[i], the row order must equal the id order.
    m_view->OnHeaderClick(COL_PROGRESS);
    EXPECT_TRUE(m_view->SortAscending());
    EXPECT_EQ(IdsInOrder(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6}));
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ(m_view->ItemsModel()->Item(row)->GetStatus(), order[row]) << row;

    // A second click on the same column flips it to descending, and the header's indicator
    // follows.
    m_view->OnHeaderClick(COL_PROGRESS);
    EXPECT_FALSE(m_view->SortAscending());
    EXPECT_EQ(IdsInOrder(), (std::vector<std::int32_t>{6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(m_view->HeaderCtrl()->sortIndicatorOrder(), Qt::DescendingOrder);
    m_view->OnHeaderClick(COL_PROGRESS);
    EXPECT_TRUE(m_view->SortAscending());
    EXPECT_EQ(m_view->HeaderCtrl()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(m_view->HeaderCtrl()->sortIndicatorSection(), COL_PROGRESS);

    // Another column starts ascending; so does a real click on the header.
    m_view->OnHeaderClick(COL_FILE_NAME);
    // Two clicks on File Name leave it descending. Emitting sectionClicked for Source then goes
    // through the same handler and starts that column ascending.
    m_view->OnHeaderClick(COL_FILE_NAME);
    EXPECT_FALSE(m_view->SortAscending());
    emit m_view->HeaderCtrl()->sectionClicked(COL_SOURCE);
    EXPECT_EQ(m_view->SortType(), COL_SOURCE);
    EXPECT_TRUE(m_view->SortAscending());
}

TEST_F(ViewTest, HidingTheSortedColumnSortsByFileName)
{
    m_view->UpdateItems({MakeItem(0, "b", DIS_QUEUED), MakeItem(1, "A", DIS_QUEUED), MakeItem(2, "c", DIS_QUEUED)});
    m_view->OnHeaderClick(COL_SPEED);
    // Speed is the sorted column when it is hidden, so the sort falls back to File Name, which
    // sits at visual position 1.
    m_view->OnCommand(CMirefoldView::ID_COL_SPEED);
    EXPECT_FALSE(m_view->HeaderMgr().IsShown(COL_SPEED));
    EXPECT_EQ(m_view->SortType(), COL_FILE_NAME);
    EXPECT_EQ(m_view->SortPosition(), 1);
    EXPECT_EQ(IdsInOrder(), (std::vector<std::int32_t>{1, 0, 2}));

    // A column further right keeps its sort; its position moves with the toggles.
    m_view->OnHeaderClick(COL_SOURCE);
    // With Speed hidden, seven columns are shown and Source, the last one, is at position 6.
    // Hiding Size moves it to 5, showing Size again moves it back to 6, and showing Speed moves it
    // to 7.
    EXPECT_EQ(m_view->SortPosition(), 6);
    m_view->OnCommand(CMirefoldView::ID_COL_SIZE);
    EXPECT_EQ(m_view->SortPosition(), 5);
    m_view->OnCommand(CMirefoldView::ID_COL_SIZE);
    m_view->OnCommand(CMirefoldView::ID_COL_SPEED);
    EXPECT_EQ(m_view->SortPosition(), 7);
    EXPECT_EQ(m_view->SortType(), COL_SOURCE);
}

TEST_F(ViewTest, ColumnMenuChecksShownColumnsAndGreysIdAndFileName)
{
    // Remaining is hidden first, so its menu entry (index 6) is the only one left unchecked.
    m_view->OnCommand(CMirefoldView::ID_COL_REMAINING);
    std::unique_ptr<QMenu> menu(m_view->BuildColumnMenu());
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 8);
    const char* labels[] = {"Id", "File Name", "Size", "Progress", "Speed", "Transferred", "Remaining", "Source"};
    // Each action's data carries the command id that OnCommand receives for it, listed in menu
    // order.
    const int ids[] = {32784, 32772, 32774, 32773, 32775, 32776, 32777, 32778};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(actions[i]->text().toStdString(), labels[i]);
        EXPECT_EQ(actions[i]->data().toInt(), ids[i]);
        // Id and File Name are always shown, so their two entries are disabled; every other column
        // can be toggled.
        EXPECT_EQ(actions[i]->isEnabled(), i >= 2) << labels[i];
        EXPECT_EQ(actions[i]->isChecked(), i != 6) << labels[i];
    }
}

TEST_F(ViewTest, DefaultLayoutOnFirstStart)
{
    const CHeaderMgr& mgr = m_view->HeaderMgr();
    ASSERT_EQ(mgr.ShownCount(), 8);
    // On a first start, with no saved layout, logical and visual order are the same, Id is 25 wide
    // and every other column is 150.
    for (int type = 0; type < COL_COUNT; ++type) {
        EXPECT_EQ(mgr.TypeAt(type), type);
        EXPECT_EQ(m_view->HeaderCtrl()->visualIndex(type), type);
        EXPECT_EQ(m_view->HeaderCtrl()->sectionSize(type), type == COL_ID ? 25 : 150) << type;
    }
    // Id has a fixed width, while Source can be resized by the user.
    EXPECT_EQ(m_view->HeaderCtrl()->sectionResizeMode(COL_ID), QHeaderView::Fixed);
    EXPECT_EQ(m_view->HeaderCtrl()->sectionResizeMode(COL_SOURCE), QHeaderView::Interactive);
    EXPECT_EQ(m_view->verticalHeader()->defaultSectionSize(), CDownloadItemsDelegate::RowHeight());
    // The arrow on the sort column, Id ascending at first.
    EXPECT_TRUE(m_view->HeaderCtrl()->isSortIndicatorShown());
    EXPECT_EQ(m_view->HeaderCtrl()->sortIndicatorSection(), COL_ID);
    EXPECT_EQ(m_view->HeaderCtrl()->sortIndicatorOrder(), Qt::AscendingOrder);
}

// The header's own arrow: the blue of its picture in the sorted section only, pointing down
// while ascending and up while descending.
TEST_F(ViewTest, HeaderDrawsTheProgramsArrowOnTheSortedColumnOnly)
{
    CSpecialHeaderCtrl* header = m_view->HeaderCtrl();
    // Grabs the header as an image and counts, row by row, the strongly blue pixels inside one
    // section. A pixel counts when blue exceeds red by more than 60 and green by more than 25. An
    // empty map means no arrow was drawn there.
    const auto arrowRows = [header](int logical) {
        const QImage image = header->grab().toImage();
        const int left = header->sectionViewportPosition(logical);
        std::map<int, int> rows; // row -> arrow pixels in it
        for (int y = 0; y < image.height(); ++y)
            for (int x = left; x < std::min(left + header->sectionSize(logical), image.width()); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() > c.red() + 60 && c.blue() > c.green() + 25)
                    ++rows[y];
            }
        return rows;
    };
    // Compares the pixel count of the topmost arrow row with that of the bottom row. A wider top
    // means a triangle pointing down.
    const auto widestAtTop = [](const std::map<int, int>& rows) {
        return rows.begin()->second > rows.rbegin()->second;
    };

    m_view->OnHeaderClick(COL_SIZE);
    ASSERT_TRUE(m_view->SortAscending());
    std::map<int, int> rows = arrowRows(COL_SIZE);
    // At least three rows are required so that a single stray line cannot pass for an arrow shape.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_TRUE(widestAtTop(rows)) << "ascending points down";
    // Only these sections are checked for having no arrow; the remaining columns are not sampled.
    for (const int other : {int(COL_ID), int(COL_FILE_NAME), int(COL_PROGRESS), int(COL_SOURCE)})
        EXPECT_TRUE(arrowRows(other).empty()) << other;

    m_view->OnHeaderClick(COL_SIZE);
    ASSERT_FALSE(m_view->SortAscending());
    rows = arrowRows(COL_SIZE);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_FALSE(widestAtTop(rows)) << "descending points up";
}

TEST_F(ViewTest, LayoutComesBackFromTheSettingsAndAHiddenColumnReturnsInPlace)
{
    CSpecialHeaderCtrl* header = m_view->HeaderCtrl();
    // Speed gets its own width of 97 before being hidden, so the test can show that a hidden
    // column's width is still saved and restored.
    header->resizeSection(COL_SPEED, 97);
    m_view->OnCommand(CMirefoldView::ID_COL_SPEED);
    header->resizeSection(COL_SOURCE, 321);
    // Source is moved to visual position 2, right after the two pinned columns; a move to that
    // place is accepted.
    header->moveSection(header->visualIndex(COL_SOURCE), 2); // in front of Size: allowed
    m_view->SaveHeaderSettings();
    // The shown list leaves out type 4 (Speed). The ordering gives the visual position of each
    // shown column, so Source's 6 sits third. The widths cover all eight types, including Speed's
    // 97.
    EXPECT_EQ(m_settings.m_mainViewHdrCols, (std::vector<std::int32_t>{0, 1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(m_settings.m_mainViewHdrColOrdering, (std::vector<std::int32_t>{0, 1, 6, 2, 3, 4, 5}));
    EXPECT_EQ(m_settings.m_mainViewHdrColWidths, (std::vector<std::int32_t>{25, 150, 150, 150, 97, 150, 150, 321}));

    // Through the file, as at the next start.
    TempFolder folder;
    const std::string path = (folder.Path() / "QR_Settings.xml").string();
    // The settings are written to a file and then read into a fresh object before the view is
    // rebuilt, so the layout has to survive the file format as well.
    m_settings.Save(path.c_str());
    m_settings = PersistSettings();
    m_settings.Restore(path.c_str());
    Rebuild();
    header = m_view->HeaderCtrl();
    EXPECT_FALSE(m_view->HeaderMgr().IsShown(COL_SPEED));
    EXPECT_TRUE(header->isSectionHidden(COL_SPEED));
    EXPECT_EQ(header->sectionSize(COL_SOURCE), 321);
    EXPECT_EQ(header->visualIndex(COL_SOURCE), 2);
    EXPECT_LT(header->visualIndex(COL_SIZE), header->visualIndex(COL_PROGRESS));

    m_view->OnCommand(CMirefoldView::ID_COL_SPEED);
    EXPECT_TRUE(m_view->HeaderMgr().IsShown(COL_SPEED));
    // Speed comes back at position 4, between Progress and Transferred, where it was before it was
    // hidden, even though Source now sits at 2.
    EXPECT_EQ(m_view->HeaderMgr().PositionOf(COL_SPEED), 4);
    EXPECT_EQ(header->visualIndex(COL_SPEED), header->visualIndex(COL_PROGRESS) + 1);
    EXPECT_EQ(header->visualIndex(COL_TRANSFERRED), header->visualIndex(COL_SPEED) + 1);
    EXPECT_EQ(header->sectionSize(COL_SPEED), 97);
}

TEST_F(ViewTest, SavedListsThatDoNotFitGiveTheDefaultLayout)
{
    // These orderings are too short, contain a duplicate, or are empty. Each of them must make the
    // view discard the whole saved layout, widths included, and fall back to the defaults.
    const std::vector<std::vector<std::int32_t>> orders = {{0, 1, 2}, {0, 1, 1, 2, 3, 4, 5, 6}, {}};
    for (const auto& order : orders) {
        m_settings.m_mainViewHdrCols = {0, 1, 2, 3, 4, 5, 6, 7};
        m_settings.m_mainViewHdrColOrdering = order;
        m_settings.m_mainViewHdrColWidths = {25, 150, 10, 10, 10, 10, 10, 10};
        Rebuild();
        for (int type = 0; type < COL_COUNT; ++type) {
            EXPECT_EQ(m_view->HeaderCtrl()->sectionSize(type), type == COL_ID ? 25 : 150);
            EXPECT_EQ(m_view->HeaderCtrl()->visualIndex(type), type);
        }
    }
    m_settings.m_mainViewHdrColOrdering = {0, 1, 2, 3, 4, 5, 6, 7};
    // A negative width makes the view ignore that entry, so Size keeps the default 150.
    m_settings.m_mainViewHdrColWidths = {25, 150, -4};
    Rebuild();
    EXPECT_EQ(m_view->HeaderCtrl()->sectionSize(COL_SIZE), 150);
}

TEST_F(ViewTest, DragsMayNotDisplaceIdAndFileName)
{
    CSpecialHeaderCtrl* header = m_view->HeaderCtrl();
    struct Drag {
        int type;
        int to;
        bool allowed;
    };
    // Any drag that would put another column at position 0 or 1, or move Id or File Name away from
    // there, is refused and the section stays where it was. Drags that start and end at position 2
    // or later go through.
    const Drag drags[] = {
        {COL_SOURCE, 1, false}, {COL_SOURCE, 0, false}, {COL_FILE_NAME, 4, false},
        {COL_ID, 3, false},     {COL_SOURCE, 2, true},  {COL_SIZE, 7, true},
    };
    for (const Drag& drag : drags) {
        const int from = header->visualIndex(drag.type);
        header->moveSection(from, drag.to);
        EXPECT_EQ(header->visualIndex(drag.type), drag.allowed ? drag.to : from) << drag.type << " to " << drag.to;
        EXPECT_EQ(header->visualIndex(COL_ID), 0);
        EXPECT_EQ(header->visualIndex(COL_FILE_NAME), 1);
    }
}

TEST_F(ViewTest, DoubleClickOnADividerAutoSizesThatColumn)
{
    m_view->UpdateItems({MakeItem(0, "a.png", DIS_QUEUED)});
    // The delegate is told that Size's content needs 77 pixels, and auto-sizing then makes the
    // section exactly that wide.
    m_view->ItemsDelegate()->TrackWidth(COL_SIZE, 77);
    CSpecialHeaderCtrl* header = m_view->HeaderCtrl();
    const int divider = header->sectionViewportPosition(COL_SIZE) + header->sectionSize(COL_SIZE);
    // A point just left of a section's right edge counts as that section's divider; a point 70
    // pixels into the 150-wide section is not a divider, so DividerAt returns -1.
    EXPECT_EQ(header->DividerAt(divider - 1), COL_SIZE);
    EXPECT_EQ(header->DividerAt(header->sectionViewportPosition(COL_SIZE) + 70), -1);
    m_view->AutoSizeColumn(COL_SIZE);
    EXPECT_EQ(header->sectionSize(COL_SIZE), 77);
}

TEST_F(ViewTest, SelectionAndCurrentRowSurviveARefresh)
{
    std::vector<DownloadItemPtr> items;
    for (int i = 0; i < 8; ++i)
        items.push_back(MakeItem(i, "f" + std::to_string(i), DIS_IN_PROGRESS, 1000, 100 + i));
    m_view->UpdateItems(items);
    m_view->OnHeaderClick(COL_TRANSFERRED);
    SelectIds({2, 5});
    m_view->selectionModel()->setCurrentIndex(m_view->ItemsModel()->index(m_view->ItemsModel()->RowOfId(5), 1),
                                              QItemSelectionModel::NoUpdate);
    // The refresh turns the order round.
    std::vector<DownloadItemPtr> changed;
    for (int i = 0; i < 8; ++i)
        changed.push_back(MakeItem(i, "f" + std::to_string(i), DIS_IN_PROGRESS, 1000, 900 - i));
    m_view->UpdateItems(changed);
    EXPECT_EQ(IdsInOrder(), (std::vector<std::int32_t>{7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(SelectedIds(), (std::vector<std::int32_t>{2, 5}));
    EXPECT_EQ(m_view->ItemsModel()->Item(m_view->currentIndex().row())->GetId(), 5);
}

TEST_F(ViewTest, CanQueriesFollowTheSelection)
{
    m_view->UpdateItems({MakeItem(0, "a", DIS_COMPLETED, 5, 5), MakeItem(1, "b", DIS_COMPLETED, 5, 5),
                         MakeItem(2, "c", DIS_QUEUED), MakeItem(3, "d", DIS_IN_PROGRESS, 9, 1)});
    struct Case {
        std::vector<std::int32_t> ids;
        bool cancel, open, props;
    };
    // Open, copy/move and delete need a non-empty selection of completed items only. Properties
    // and browser download need exactly one completed item. Cancel needs a selection with no
    // completed items. The {1, 2} case mixes a completed and a queued item, so every action is
    // off.
    const Case cases[] = {
        {{}, false, false, false},    {{0}, false, true, true},      {{0, 1}, false, true, false},
        {{2, 3}, true, false, false}, {{1, 2}, false, false, false},
    };
    for (const Case& c : cases) {
        SelectIds(c.ids);
        EXPECT_EQ(m_view->CanCancelSelected(), c.cancel);
        EXPECT_EQ(m_view->CanOpenSelected(), c.open);
        EXPECT_EQ(m_view->CanCopyMoveSelected(), c.open);
        EXPECT_EQ(m_view->CanDeleteSelected(), c.open);
        EXPECT_EQ(m_view->CanShowProperties(), c.props);
        EXPECT_EQ(m_view->CanDownloadInBrowser(), c.props);
    }

    SelectIds({0});
    // With a job running, Cancel All is enabled while Cancel Selected stays grey because the
    // selected item is completed.
    m_parent.m_jobRunning = true;
    std::unique_ptr<QMenu> menu(m_view->BuildContextMenu());
    std::vector<std::string> entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            entries.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (grey)"));
    EXPECT_EQ(entries, (std::vector<std::string>{"&Open", "Cancel &Selected (grey)", "Cancel &All", "Cop&y to Folder",
                                                 "&Move to Folder", "Delete", "Download Using &Browser", "P&roperties",
                                                 "Open &Download Folder"}));
    // Building the context menu asks the parent to fill the copy and move submenus, in that order.
    EXPECT_EQ(m_parent.m_calls, (std::vector<std::string>{"FillCopy", "FillMove"}));
}

TEST_F(ViewTest, OpenAsksFromFiveItemsOnAndOnlyWhenAllAreCompleted)
{
    std::vector<DownloadItemPtr> items;
    for (int i = 0; i < 6; ++i) {
        items.push_back(MakeItem(i, "f" + std::to_string(i), DIS_COMPLETED, 5, 5));
        items.back()->SetSavedPath("/downloads/f" + std::to_string(i));
    }
    items.push_back(MakeItem(6, "queued", DIS_QUEUED));
    m_view->UpdateItems(items);

    // Four items open with no question asked.
    SelectIds({0, 1, 2, 3});
    m_view->OpenSelected();
    EXPECT_TRUE(TestPrompts().Seen().empty());
    EXPECT_EQ(m_opened.size(), 4u);

    m_opened.clear();
    // Five items trigger the confirmation first. Answering no opens nothing; answering yes opens
    // all five in id order.
    SelectIds({0, 1, 2, 3, 4});
    TestPrompts().QueueAnswer(false);
    m_view->OnCommand(CMirefoldView::ID_OPEN);
    ASSERT_EQ(TestPrompts().Count(CScriptedPrompts::Question), 1);
    EXPECT_EQ(TestPrompts().Seen()[0].text, "Are you sure you want to open 5 items at once?");
    EXPECT_EQ(TestPrompts().Seen()[0].title, "Attempt to Open Too Many Items!");
    EXPECT_TRUE(m_opened.empty());
    TestPrompts().QueueAnswer(true);
    m_view->OpenSelected();
    EXPECT_EQ(m_opened, (std::vector<std::string>{"/downloads/f0", "/downloads/f1", "/downloads/f2", "/downloads/f3",
                                                  "/downloads/f4"}));

    // One item that is not completed: nothing at all.
    TestPrompts().Reset();
    m_opened.clear();
    // Item 6 is queued, so the whole open is refused without any prompt, and the completed item 0
    // is not opened either.
    SelectIds({0, 6});
    m_view->OpenSelected();
    EXPECT_TRUE(m_opened.empty());
    EXPECT_TRUE(TestPrompts().Seen().empty());

    // Failures (no saved path, no program) are reported once, the others still open.
    m_view->ItemsModel()->Item(1)->SetSavedPath("");
    m_view->ItemsModel()->Item(2)->SetSavedPath("/downloads/unopenable");
    SelectIds({0, 1, 2});
    m_view->OpenSelected();
    EXPECT_EQ(m_opened, (std::vector<std::string>{"/downloads/f0"}));
    ASSERT_EQ(TestPrompts().Seen().size(), 1u);
    EXPECT_EQ(TestPrompts().Seen()[0].kind, CScriptedPrompts::Error);
    EXPECT_EQ(TestPrompts().Seen()[0].text, std::string("Some of the selected items could not be opened!\n") +
                                                HELPERS::ShellErrorMessage(2) + "\n" + HELPERS::ShellErrorMessage(31));
}

// The list with its real opener and a fake xdg-open: every way the opener can fail ends in
// the command's box with the reason, and nothing is shown when it opens.
TEST_F(ViewTest, OpenerFailuresEndInTheCommandsBoxWithTheReason)
{
    CFakeXdgOpen xdgOpen;
    Rebuild();
    const DownloadItemPtr item = MakeItem(0, "a.png", DIS_COMPLETED, 5, 5);
    item->SetSavedPath("/downloads/a.png");
    m_view->UpdateItems({item});
    SelectIds({0});
    // The real opener is looked up among the view's direct children so the test can later wait
    // until it has no launches left running.
    const auto* opener = m_view->findChild<CShellOpener*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(opener, nullptr);

    const std::vector<OpenerFailure> cases = OpenerFailures();
    const std::vector<std::pair<int, std::string>> commands{
        {CMirefoldView::ID_OPEN, "Some of the selected items could not be opened!\n"},
        {CMirefoldView::ID_DOWNLOAD_IN_BROWSER, "Could not download selected item in browser!\n"}};
    for (const OpenerFailure& c : cases) {
        for (const auto& [command, lead] : commands) {
            TestPrompts().Reset();
            // A negative status in a failure case means the fake xdg-open is killed rather than
            // exiting with a code.
            if (c.status < 0)
                xdgOpen.SetKilled();
            else
                xdgOpen.SetStatus(c.status);
            m_view->OnCommand(command);
            // The opener runs asynchronously, so the error box appears only after the event loop
            // has handled the process ending.
            ASSERT_TRUE(WaitUntil([] { return !TestPrompts().Seen().empty(); })) << c.name << ", command " << command;
            EXPECT_EQ(TestPrompts().Seen()[0].kind, CScriptedPrompts::Error);
            EXPECT_EQ(TestPrompts().Seen()[0].title, "Error");
            EXPECT_EQ(TestPrompts().Seen()[0].text, lead + c.reason) << c.name << ", command " << command;
        }
    }

    TestPrompts().Reset();
    xdgOpen.SetStatus(0);
    m_view->OnCommand(CMirefoldView::ID_OPEN);
    m_view->OnCommand(CMirefoldView::ID_DOWNLOAD_IN_BROWSER);
    // A successful run shows no box, so the test waits for the opener to report no running
    // launches instead of waiting for a prompt.
    ASSERT_TRUE(WaitUntil([opener] { return opener->Running() == 0; }));
    EXPECT_TRUE(TestPrompts().Seen().empty());
    // The two openers run side by side: either may write first.
    const std::string opened = xdgOpen.Opened();
    EXPECT_TRUE(opened.ends_with("\n/downloads/a.png\nhttp://files.example/a.png\n") ||
                opened.ends_with("\nhttp://files.example/a.png\n/downloads/a.png\n"))
        << opened;
}

TEST_F(ViewTest, OpenReturnsWhileTheOpenerRunsAndReportsWhenItEnds)
{
    CFakeXdgOpen xdgOpen;
    Rebuild();
    const DownloadItemPtr item = MakeItem(0, "a.png", DIS_COMPLETED, 5, 5);
    item->SetSavedPath("/downloads/a.png");
    m_view->UpdateItems({item});
    SelectIds({0});

    xdgOpen.SetStatus(4);
    // Holding the fake xdg-open keeps it running, which shows that OpenSelected returns before the
    // process ends. Its exit status 4 is reported only after Release.
    xdgOpen.Hold();
    m_view->OpenSelected();
    EXPECT_FALSE(xdgOpen.Ended()) << "the command waited for xdg-open";
    EXPECT_TRUE(TestPrompts().Seen().empty());
    xdgOpen.Release();
    ASSERT_TRUE(WaitUntil([] { return !TestPrompts().Seen().empty(); }));
    EXPECT_EQ(TestPrompts().Seen()[0].text,
              "Some of the selected items could not be opened!\nUnknown error while executing shell command!");
}

TEST_F(ViewTest, EnterOpensAndDeleteDeletesTheSelection)
{
    const DownloadItemPtr item = MakeItem(0, "a.png", DIS_COMPLETED, 5, 5);
    item->SetSavedPath("/downloads/a.png");
    m_view->UpdateItems({item});
    // The row is made current and selected so the key events act on it.
    m_view->selectionModel()->setCurrentIndex(m_view->ItemsModel()->index(0, COL_FILE_NAME),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(m_view.get(), &enter);
    EXPECT_EQ(m_opened, (std::vector<std::string>{"/downloads/a.png"}));

    // Delete asks for confirmation; answering no keeps the file, and only the prompt's title is
    // checked.
    TestPrompts().QueueAnswer(false);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(m_view.get(), &del);
    ASSERT_EQ(TestPrompts().Seen().size(), 1u);
    EXPECT_EQ(TestPrompts().Seen()[0].title, "Confirm Delete");
}

TEST_F(ViewTest, CancelAsksThenHandsTheIdsToTheParent)
{
    m_view->UpdateItems(
        {MakeItem(0, "a", DIS_QUEUED), MakeItem(1, "b", DIS_IN_PROGRESS, 9, 1), MakeItem(2, "c", DIS_QUEUED)});
    SelectIds({0, 2});
    // Refusing the cancel prompt sends nothing to the parent. Accepting it hands the selected ids,
    // in ascending order, to the parent.
    TestPrompts().QueueAnswer(false);
    m_view->CancelSelected();
    EXPECT_TRUE(m_parent.m_cancelled.empty());
    TestPrompts().QueueAnswer(true);
    m_view->OnCommand(CMirefoldView::ID_CANCEL_SELECTED);
    EXPECT_EQ(m_parent.m_cancelled, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(TestPrompts().Seen()[0].text, "Are you sure you want to cancel download of the selected item?");
    EXPECT_EQ(TestPrompts().Seen()[0].title, "Cancel Download?");
}

TEST_F(ViewTest, TipCarriesTheInfoTextWrappedTo480Pixels)
{
    const DownloadItemPtr item = MakeItem(0, "a.png", DIS_ERRORED);
    std::string info;
    // Forty words make an info text far wider than the tip limit, so the tip has to wrap onto more
    // than two lines.
    for (int i = 0; i < 40; ++i)
        info += "word" + std::to_string(i) + " ";
    item->SetStatusInfo(info + "end");
    // An item that never got an info text has no tip, and neither does a row that does not exist
    // (row 5).
    auto bare = std::make_shared<CDownloadItem>(); // never given an info text
    bare->SetId(1);
    m_view->UpdateItems({item, bare});

    const QString tip = m_view->TipText(0);
    const QFontMetrics metrics(QToolTip::font());
    const QStringList lines = tip.split('\n');
    EXPECT_GT(lines.size(), 2);
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), CMirefoldView::kTipMaxWidth) << line.toStdString();
    // Joining the wrapped lines back with spaces must give the exact original text. Wrapping only
    // swaps spaces for line breaks and adds the "Filename:" and "Info:" labels and a final period.
    QString joined = tip;
    joined.replace('\n', ' ');
    EXPECT_EQ(joined.toStdString(), "Filename: a.png Info: " + info + "end.");
    EXPECT_TRUE(m_view->TipText(1).isEmpty());
    EXPECT_TRUE(m_view->TipText(5).isEmpty());
}

TEST_F(ViewTest, FileIconsComeFromTheNameAloneOncePerExtension)
{
    CFileIconCache* cache = CFileIconCache::GetInstance();
    const int before = cache->CachedCount();
    // The path does not exist, so the icon is derived from the name alone. Only the first .jpg
    // lookup adds an entry to the cache, and upper-case .JPG reuses it.
    const QIcon jpeg = cache->IconFor("/nowhere/at/all/x.jpg");
    EXPECT_FALSE(jpeg.isNull());
    EXPECT_EQ(cache->CachedCount(), before + 1);
    cache->IconFor("other.JPG");
    cache->IconFor("third.jpg");
    EXPECT_EQ(cache->CachedCount(), before + 1) << "one lookup per extension, whatever the case";
    // A name without an extension still gets an icon.
    EXPECT_FALSE(cache->IconFor("README").isNull());
    for (DownloadItemStatus status : {DIS_COMPLETED, DIS_QUEUED, DIS_CANCELLED, DIS_ERRORED, DIS_SKIPPED, DIS_DELETED})
        EXPECT_FALSE(cache->StatusIcon(status).pixmap(16, 16).isNull()) << DownloadItemStatusName(status);
    // In-progress items have no status icon, which matches the progress bar shown instead in the
    // cells test.
    EXPECT_TRUE(cache->StatusIcon(DIS_IN_PROGRESS).isNull());
}

TEST_F(ViewTest, ParentCommandsAreForwarded)
{
    // Each of these command ids goes straight to the parent; the two recent-folder ids carry their
    // own number along in the recorded call.
    for (int id : {5020, 5029, 5060, 32782, 32804, 32808, 32817, 32818})
        m_view->OnCommand(id);
    EXPECT_EQ(m_parent.m_calls,
              (std::vector<std::string>{"CopyToRecentFolder 5020", "CopyToRecentFolder 5029", "MoveToRecentFolder 5060",
                                        "CancelAllDownloads", "OpenDownloadFolder", "ShowItemProperties",
                                        "CopyToChosenFolder", "MoveToChosenFolder"}));
}

// Completed items whose files lie in a folder of their own.
class FileCommandsTest : public ViewTest {
protected:
    // Gives each test three completed items, ids 0 to 2, whose files pic0 to pic2.jpg hold "data"
    // inside m_downloads.
    void SetUp() override
    {
        ViewTest::SetUp();
        std::vector<DownloadItemPtr> items;
        for (int i = 0; i < 3; ++i) {
            const std::string name = "pic" + std::to_string(i) + ".jpg";
            items.push_back(MakeItem(i, name, DIS_COMPLETED, 4, 4));
            items.back()->SetSavedPath(m_downloads.Write(name, "data").string());
        }
        m_view->UpdateItems(items);
    }

    DownloadItemStatus StatusOf(std::int32_t id) const
    {
        // Looks the status up by id, so the check still holds after a refresh reorders the rows.
        return m_view->ItemsModel()->Item(m_view->ItemsModel()->RowOfId(id))->GetStatus();
    }

    // The items' saved files live here, so the idle check sees real files appear and disappear.
    TempFolder m_downloads;
    // An empty destination for the copy and move commands.
    TempFolder m_target;
};

TEST_F(FileCommandsTest, AFileDeletedOutsideTurnsItsItemDeletedOnTheNextIdlePass)
{
    // The timer singleton is destroyed and set up again so this test's loop starts with a fresh
    // one, and it is destroyed again at the end so later tests do not inherit it.
    CTimerManager::DestroyInstance();
    ASSERT_TRUE(CTimerManager::GetInstance()->Init());
    {
        CMainLoop loop;
        Rebuild(); // registers with the loop
        std::vector<DownloadItemPtr> items;
        items.push_back(MakeItem(0, "pic0.jpg", DIS_COMPLETED, 4, 4));
        items.back()->SetSavedPath((m_downloads.Path() / "pic0.jpg").string());
        items.push_back(MakeItem(1, "pic1.jpg", DIS_COMPLETED, 4, 4));
        items.back()->SetSavedPath((m_downloads.Path() / "pic1.jpg").string());
        m_view->UpdateItems(items);

        // The first idle pass finds both files in place. Deleting pic0 changes nothing until the
        // next pass, which marks only item 0 as Deleted and sets its info text.
        loop.OnIdle(0);
        EXPECT_EQ(StatusOf(0), DIS_COMPLETED);
        std::filesystem::remove(m_downloads.Path() / "pic0.jpg");
        EXPECT_EQ(StatusOf(0), DIS_COMPLETED);
        loop.OnIdle(0);
        EXPECT_EQ(StatusOf(0), DIS_DELETED);
        EXPECT_EQ(StatusOf(1), DIS_COMPLETED);
        EXPECT_EQ(Cell(0, COL_PROGRESS), "Deleted");
        const std::string tip = m_view->TipText(0).toStdString();
        EXPECT_EQ(tip, "Filename: pic0.jpg\nInfo: File no longer exists in download folder.");
        // The view is destroyed inside the block, before the loop it registered with goes out of
        // scope.
        m_view.reset();
    }
    CTimerManager::DestroyInstance();
}

TEST_F(FileCommandsTest, MoveToAFolderThenTheIdleCheckMarksTheItemsDeleted)
{
    SelectIds({0, 2});
    // A move needs no confirmation when nothing conflicts. The files leave m_downloads and the
    // folder is reported once to the parent as a recent folder.
    m_view->MoveSelectedTo(m_target.Dir());
    EXPECT_TRUE(TestPrompts().Seen().empty());
    EXPECT_EQ(FilesIn(m_target.Path()), (std::vector<std::string>{"pic0.jpg", "pic2.jpg"}));
    EXPECT_EQ(FilesIn(m_downloads.Path()), (std::vector<std::string>{"pic1.jpg"}));
    EXPECT_EQ(m_parent.m_recentFolders, (std::vector<std::string>{m_target.Dir()}));
    // The command itself does not change the statuses; the idle check does, once the files are
    // gone from their saved paths.
    m_view->OnIdle();
    EXPECT_EQ(StatusOf(0), DIS_DELETED);
    EXPECT_EQ(StatusOf(1), DIS_COMPLETED);
    EXPECT_EQ(StatusOf(2), DIS_DELETED);
}

TEST_F(FileCommandsTest, CopyAsksOnEachConflictAndReportsAMissingFolder)
{
    m_target.Write("pic0.jpg", "old");
    m_target.Write("pic1.jpg", "old");
    SelectIds({0, 1, 2});
    // One answer is queued per conflict, in the order the files are copied: replace pic0, keep
    // pic1. pic2 has no conflict, so it is copied without a question.
    TestPrompts().QueueAnswer(true);  // replace pic0
    TestPrompts().QueueAnswer(false); // keep pic1
    m_view->CopySelectedTo(m_target.Dir());
    EXPECT_EQ(TestPrompts().Count(CScriptedPrompts::Question), 2);
    EXPECT_EQ(m_target.Read("pic0.jpg"), "data");
    EXPECT_EQ(m_target.Read("pic1.jpg"), "old");
    EXPECT_EQ(m_target.Read("pic2.jpg"), "data");
    EXPECT_EQ(FilesIn(m_downloads.Path()).size(), 3u);
    EXPECT_EQ(m_parent.m_recentFolders.size(), 1u);

    TestPrompts().Reset();
    const std::string missing = (m_target.Path() / "nope").string();
    // A missing destination shows an error and nothing else; the recent-folder count stays at one.
    m_view->CopySelectedTo(missing);
    ASSERT_EQ(TestPrompts().Seen().size(), 1u);
    EXPECT_EQ(TestPrompts().Seen()[0].text, "Destination folder '" + missing + "' does not exist!");
    EXPECT_EQ(TestPrompts().Seen()[0].title, "Error");
    EXPECT_EQ(m_parent.m_recentFolders.size(), 1u);
}

TEST_F(FileCommandsTest, DeleteConfirmsAndMovesTheFilesToTheTrash)
{
    SelectIds({1});
    TestPrompts().QueueAnswer(false);
    m_view->DeleteSelected();
    EXPECT_EQ(FilesIn(m_downloads.Path()).size(), 3u);
    TestPrompts().QueueAnswer(true);
    m_view->OnCommand(CMirefoldView::ID_DELETE);
    EXPECT_EQ(TestPrompts().Seen()[1].title, "Confirm Delete");
    EXPECT_EQ(FilesIn(m_downloads.Path()), (std::vector<std::string>{"pic0.jpg", "pic2.jpg"}));
    // In the desktop Trash of the (sandboxed) home, even before its data folder existed.
    const auto trash = std::filesystem::path(qgetenv("XDG_DATA_HOME").toStdString()) / "Trash";
    EXPECT_TRUE(std::filesystem::exists(trash / "files" / "pic1.jpg")) << trash;
    EXPECT_TRUE(std::filesystem::exists(trash / "info" / "pic1.jpg.trashinfo"));
    EXPECT_EQ(StatusOf(1), DIS_COMPLETED) << "the idle check marks it, not the command";
    m_view->OnIdle();
    EXPECT_EQ(StatusOf(1), DIS_DELETED);
}

} // namespace
} // namespace qtest
