/*
 * Shows the download items as a table whose rows come from CDownloadItemsModel, drawn and measured
 * by CDownloadItemsDelegate, under a header whose shown columns and layout CHeaderMgr keeps.
 * Commands arrive from the context menu, the header, the Delete key, row activation and the
 * parent's OnCommand calls. Open, Cancel Selected, Delete, Copy/Move and Download in Browser work
 * on the current selection here, while folder choices, cancelling all and properties go to
 * IDownloadItemsViewParent. Sorting is done by the model on each header click and each update, not
 * by the table itself. Once SelectRow records a properties item, UpdateItems hands the parent each
 * fresh copy of it.
 */
#include "ui/MirefoldView.h"

#include "app/MainLoop.h"
#include "config/PersistSettings.h"
#include "helpers/FileTransfer.h"
#include "helpers/ShellCommand.h"
#include "ui/DownloadItemsDelegate.h"
#include "ui/DownloadItemsModel.h"
#include "ui/DownloadItemsViewParent.h"
#include "ui/HeaderMgr.h"
#include "ui/Prompts.h"
#include "ui/SpecialHeaderCtrl.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QToolTip>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Column toggle commands and the column each one shows or hides.
struct ColumnToggle {
    int command;
    int type;
    const char* label;
};
// Only these six columns can be toggled; Id and File Name are added to the column menu disabled
// and checked, so they can never be hidden.
const ColumnToggle kColumnToggles[] = {
    {CMirefoldView::ID_COL_SIZE, COL_SIZE, "Size"},
    {CMirefoldView::ID_COL_PROGRESS, COL_PROGRESS, "Progress"},
    {CMirefoldView::ID_COL_SPEED, COL_SPEED, "Speed"},
    {CMirefoldView::ID_COL_TRANSFERRED, COL_TRANSFERRED, "Transferred"},
    {CMirefoldView::ID_COL_REMAINING, COL_REMAINING, "Remaining"},
    {CMirefoldView::ID_COL_SOURCE, COL_SOURCE, "Source"},
};

// The command id goes into the action's data so that CommandOf can recover it from the action
// QMenu::exec returns; the menu owns the action.
QAction* AddCommand(QMenu* menu, const char* label, int id, bool enabled = true)
{
    QAction* action = menu->addAction(QString::fromUtf8(label));
    action->setData(id);
    action->setEnabled(enabled);
    return action;
}

// The command a menu choice stands for, or 0.
int CommandOf(const QAction* chosen) { return chosen ? chosen->data().toInt() : 0; }

QString Qs(const std::string& text) { return QString::fromStdString(text); }

// Breaks every line of `text` between words so that no line is wider than `width`.
QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList out;
    // Lines are split on CRLF only, and each input line yields at least one output line. A word
    // wider than `width` stays whole, because a break needs a non-empty current line. Example: if
    // "ab cd" fits but "ab cd ef" does not, the output is "ab cd" and then "ef".
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        QString current;
        for (const QString& word : line.split(QLatin1Char(' '))) {
            const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (!current.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
                out.push_back(current);
                current = word;
            } else {
                current = candidate;
            }
        }
        out.push_back(current);
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace

CMirefoldView::CMirefoldView(IDownloadItemsViewParent* parent, PersistSettings* settings, QWidget* parentWidget)
    : QTableView(parentWidget), m_parent(parent), m_settings(settings)
{
    m_model = new CDownloadItemsModel(this);
    m_delegate = new CDownloadItemsDelegate(this);
    m_header = new CSpecialHeaderCtrl(this, this);
    setHorizontalHeader(m_header);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // The Id column cannot be dragged wider; UpdateItems sizes it to its widest content after
    // every merge.
    m_header->setSectionResizeMode(COL_ID, QHeaderView::Fixed);

    m_headerMgr = std::make_unique<CHeaderMgr>(m_header);
    // With no settings there is nothing to load from, and SaveHeaderSettings later does nothing.
    if (settings)
        m_headerMgr->Load(*settings);
    else
        m_headerMgr->SetDefaultLayout();

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // One fixed row height: measuring rows one by one would freeze large lists.
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(CDownloadItemsDelegate::RowHeight());
    setMouseTracking(true);
    ShowSortArrow();

    // Activation always goes through OpenSelected, which ignores a selection that is not entirely
    // completed.
    connect(this, &QAbstractItemView::activated, this, [this] { OpenSelected(); });

    // The default shell seam calls a CShellOpener that is a child of the view, so the captured
    // pointer stays valid as long as the view.
    auto* opener = new CShellOpener(this);
    m_shellOpen = [opener](const std::string& path, CShellOpener::Done done) { opener->Open(path, std::move(done)); };

    // Registration happens only when a main loop exists; the destructor checks for the loop in the
    // same way before removing the view.
    if (CMainLoop* loop = CMainLoop::Current()) {
        loop->AddMessageFilter(this);
        loop->AddIdleHandler(this);
    }
}

CMirefoldView::~CMirefoldView()
{
    if (CMainLoop* loop = CMainLoop::Current()) {
        loop->RemoveMessageFilter(this);
        loop->RemoveIdleHandler(this);
    }
}

std::vector<int> CMirefoldView::SelectedRows() const
{
    // The set merges overlapping ranges and sorts them, so the result is ascending and front() is
    // the topmost selected row. Example: ranges 2–4 and 3–5 give 2, 3, 4, 5.
    std::set<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.insert(row);
    return std::vector<int>(rows.begin(), rows.end());
}

std::vector<DownloadItemPtr> CMirefoldView::SelectedItems() const
{
    std::vector<DownloadItemPtr> items;
    for (int row : SelectedRows())
        items.push_back(m_model->Item(row));
    return items;
}

bool CMirefoldView::AllSelectedCompleted() const
{
    const std::vector<DownloadItemPtr> items = SelectedItems();
    // An empty selection gives false, so Open, Copy/Move and Delete are all disabled when nothing
    // is selected.
    return !items.empty() &&
           std::all_of(items.begin(), items.end(), [](const DownloadItemPtr& item) { return item->IsCompleted(); });
}

bool CMirefoldView::CanCancelSelected()
{
    const std::vector<DownloadItemPtr> items = SelectedItems();
    // Cancelling is allowed only when every selected item is queued or in progress; one finished
    // item disables it.
    return !items.empty() && std::all_of(items.begin(), items.end(), [](const DownloadItemPtr& item) {
        return item->GetStatus() == DIS_QUEUED || item->GetStatus() == DIS_IN_PROGRESS;
    });
}

bool CMirefoldView::CanOpenSelected() { return AllSelectedCompleted(); }

bool CMirefoldView::CanCopyMoveSelected() { return AllSelectedCompleted(); }

bool CMirefoldView::CanDeleteSelected() { return AllSelectedCompleted(); }

// Exactly one selected row is needed, as the dialog and the browser each take a single item.
bool CMirefoldView::CanShowProperties() { return SelectedRows().size() == 1; }

bool CMirefoldView::CanDownloadInBrowser() { return SelectedRows().size() == 1; }

void CMirefoldView::CancelSelected()
{
    // The question comes first; if the user says No, nothing is collected or sent.
    if (!Prompts().AskYesNo(this, "Are you sure you want to cancel download of the selected item?", "Cancel Download?"))
        return;
    std::vector<std::int32_t> ids;
    for (const DownloadItemPtr& item : SelectedItems())
        ids.push_back(item->GetId());
    if (!ids.empty() && m_parent)
        m_parent->CancelItems(ids);
}

void CMirefoldView::OpenSelected()
{
    if (!AllSelectedCompleted())
        return;
    const std::vector<DownloadItemPtr> items = SelectedItems();
    // Five or more items need a confirmation; fewer open at once.
    if (items.size() >= 5 &&
        !Prompts().AskYesNo(this, QString("Are you sure you want to open %1 items at once?").arg(items.size()),
                            "Attempt to Open Too Many Items!"))
        return;
    // One box for the whole selection, once the last opener has ended, naming each reason once.
    struct Batch {
        std::size_t pending = 0;
        std::vector<std::string> reasons;
    };
    // The Batch is shared by every completion callback, so it outlives this call until the last
    // opener reports. Example: three items where two fail with the same reason give one stored
    // reason and one box, shown on the third report.
    auto batch = std::make_shared<Batch>();
    batch->pending = items.size();
    const auto ended = [this, batch](const std::string& reason) {
        if (!reason.empty() && std::find(batch->reasons.begin(), batch->reasons.end(), reason) == batch->reasons.end())
            batch->reasons.push_back(reason);
        // No box appears until pending reaches zero, and none appears at all when every item
        // opened.
        if (--batch->pending != 0 || batch->reasons.empty())
            return;
        QString text = QStringLiteral("Some of the selected items could not be opened!");
        for (const std::string& r : batch->reasons)
            text += QLatin1Char('\n') + QString::fromStdString(r);
        Prompts().ShowError(this, text, "Error");
    };
    for (const DownloadItemPtr& item : items) {
        const std::string path = item->GetSavedPath();
        // An empty saved path is reported through the same callback, so pending still counts down
        // for it.
        if (path.empty())
            ended(HELPERS::ShellErrorMessage(2));
        else
            OpenTarget(path, ended);
    }
}

void CMirefoldView::OpenTarget(const std::string& target, const CShellOpener::Done& done)
{
    // An exception from the seam is turned into a reason for `done`, so the callers' counting and
    // reporting still run.
    try {
        m_shellOpen(target, done);
    } catch (const std::exception& e) {
        done(e.what());
    }
}

void CMirefoldView::UpdateItems(const std::vector<DownloadItemPtr>& items)
{
    // Before merging, an incoming item with the properties item's id is passed to the parent, so
    // the open dialog shows its new values.
    if (m_parent && m_propertiesItem >= 0)
        for (const DownloadItemPtr& item : items)
            if (item && item->GetId() == m_propertiesItem)
                m_parent->ShowItemInPropertiesDlg(item);
    m_model->Merge(items);
    // Each merge is sorted again by the current column and direction, so updates never leave the
    // order stale.
    Sort();
    AutoSizeColumn(COL_ID);
}

void CMirefoldView::ClearItems()
{
    m_model->Clear();
    // The delegate's measured widths start again, so AutoSizeColumn does not keep widths from
    // cleared rows.
    m_delegate->ResetContentWidths();
}

void CMirefoldView::TransferSelectedTo(const HELPERS::WinDirectory& folder, bool move)
{
    std::error_code error;
    // The error-code overload does not throw; a missing or unreadable destination gives the
    // message and copies nothing.
    if (!fs::is_directory(folder.GetPath(), error)) {
        Prompts().ShowError(this, Qs("Destination folder '" + folder.GetPath() + "' does not exist!"), "Error");
        return;
    }
    if (!AllSelectedCompleted())
        return;
    std::vector<std::string> paths;
    for (const DownloadItemPtr& item : SelectedItems())
        paths.push_back(item->GetSavedPath());

    std::unique_ptr<QProgressDialog> progress;
    // A progress dialog is used only above kProgressDialogThreshold files; it is window-modal and
    // appears only if the work lasts 500 ms.
    if (static_cast<int>(paths.size()) > kProgressDialogThreshold) {
        progress = std::make_unique<QProgressDialog>(move ? "Moving files..." : "Copying files...", "Cancel", 0,
                                                     static_cast<int>(paths.size()), this);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(500);
    }
    bool failed = false, aborted = false;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (progress) {
            // Progress is set before each file, so Cancel is noticed between files and never stops
            // one that is already under way.
            progress->setValue(static_cast<int>(i));
            if (progress->wasCanceled()) {
                aborted = true;
                break;
            }
        }
        const fs::path from(paths[i]);
        const fs::path to = fs::path(folder.GetPath()) / from.filename();
        // An empty path, or a destination that is the same file as the source, counts as a
        // failure. equivalent with an error code returns false when either path does not exist.
        if (paths[i].empty() || fs::equivalent(from, to, error)) {
            failed = true;
            continue;
        }
        const auto mayReplace = [&] {
            return Prompts().AskYesNo(this,
                                      Qs("The folder '" + folder.GetPath() + "' already contains a file named '" +
                                         from.filename().string() + "'.\nDo you want to replace it?"),
                                      "Confirm File Replace");
        };
        // Asked before the work when the name is taken, and again if another program takes
        // it meanwhile: nothing is replaced without a Yes.
        const bool taken = fs::exists(fs::symlink_status(to, error));
        if (taken && !mayReplace())
            continue;
        // The last argument is true only after the user agreed to replace, because a No has
        // already skipped the file.
        HELPERS::TransferResult result = HELPERS::TransferFile(from.string(), to.string(), move, taken);
        // Taken means the name appeared after the check; the user is asked again and the retry
        // passes permission to replace.
        if (result == HELPERS::TransferResult::Taken) {
            if (!mayReplace())
                continue;
            result = HELPERS::TransferFile(from.string(), to.string(), move, true);
        }
        // Any result other than Done marks the batch as failed, but the loop goes on with the
        // other files.
        if (result != HELPERS::TransferResult::Done)
            failed = true;
    }
    // The folder joins the recent list only when nothing failed and the user did not cancel; a
    // declined replace counts as neither.
    if (failed)
        Prompts().ShowError(this,
                            move ? "Some of the selected items could not be moved!"
                                 : "Some of the selected items could not be copied!",
                            "Error");
    else if (!aborted && m_parent)
        m_parent->AddRecentCopyMoveFolder(folder.GetPath());
}

void CMirefoldView::CopySelectedTo(const HELPERS::WinDirectory& folder) { TransferSelectedTo(folder, false); }

void CMirefoldView::MoveSelectedTo(const HELPERS::WinDirectory& folder) { TransferSelectedTo(folder, true); }

void CMirefoldView::DeleteSelected()
{
    if (!AllSelectedCompleted())
        return;
    std::vector<std::string> paths;
    // Duplicate saved paths are dropped, so rows that share one file are counted, asked about and
    // trashed once.
    for (const DownloadItemPtr& item : SelectedItems()) {
        const std::string path = item->GetSavedPath();
        if (std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    }
    const QString question =
        paths.size() == 1
            ? Qs("Are you sure you want to move '" + fs::path(paths[0]).filename().string() + "' to the Trash?")
            : QString("Are you sure you want to move these %1 items to the Trash?").arg(paths.size());
    if (!Prompts().AskYesNo(this, question, "Confirm Delete"))
        return;
    // Without the data folder, Qt's trash would land in the working folder instead.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    bool failed = false;
    // An empty path fails without a call; each path is trashed on its own, so one failure does not
    // stop the rest.
    for (const std::string& path : paths)
        if (path.empty() || !QFile::moveToTrash(Qs(path)))
            failed = true;
    if (failed)
        Prompts().ShowError(this, "Some of the selected items could not be moved to the Trash!", "Error");
    // The rows stay as they are: the idle check marks them Deleted.
}

DownloadItemPtr CMirefoldView::GetSelectedItem()
{
    const std::vector<int> rows = SelectedRows();
    // The topmost selected row's item, or null when nothing is selected.
    return rows.empty() ? DownloadItemPtr() : m_model->Item(rows.front());
}

DownloadItemPtr CMirefoldView::SelectRow(int from, int to)
{
    // Only row `from` is deselected before `to` becomes the current, selected row. Callers check
    // that `to` is in range.
    selectionModel()->select(m_model->index(from, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    selectionModel()->setCurrentIndex(m_model->index(to, COL_FILE_NAME),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const DownloadItemPtr item = m_model->Item(to);
    // Recording the id is what lets UpdateItems forward this item's later changes to the
    // properties dialog.
    m_propertiesItem = item->GetId();
    return item;
}

DownloadItemPtr CMirefoldView::SelectPrevItem()
{
    const std::vector<int> rows = SelectedRows();
    // Navigation starts from the topmost selected row; at row 0 or with no selection the result is
    // null.
    if (rows.empty() || rows.front() == 0)
        return DownloadItemPtr();
    return SelectRow(rows.front(), rows.front() - 1);
}

DownloadItemPtr CMirefoldView::SelectNextItem()
{
    const std::vector<int> rows = SelectedRows();
    // Example: with 3 rows and row 2 on top, 2 + 1 >= 3, so there is no next item and the result
    // is null.
    if (rows.empty() || rows.front() + 1 >= m_model->rowCount())
        return DownloadItemPtr();
    return SelectRow(rows.front(), rows.front() + 1);
}

bool CMirefoldView::HasPrevItem()
{
    const std::vector<int> rows = SelectedRows();
    return !rows.empty() && rows.front() != 0;
}

bool CMirefoldView::HasNextItem()
{
    const std::vector<int> rows = SelectedRows();
    return !rows.empty() && rows.front() + 1 < m_model->rowCount();
}

void CMirefoldView::DownloadSelectedInBrowser()
{
    if (!CanDownloadInBrowser())
        return;
    // The item's URL is handed to the shell seam; only a failure reason produces a message.
    OpenTarget(GetSelectedItem()->GetURL(), [this](const std::string& reason) {
        if (!reason.empty())
            Prompts().ShowError(this, "Could not download selected item in browser!\n" + QString::fromStdString(reason),
                                "Error");
    });
}

void CMirefoldView::SaveHeaderSettings()
{
    if (m_settings)
        m_headerMgr->Save(*m_settings);
}

void CMirefoldView::OnHeaderRightClick(const QPoint& globalPos)
{
    // The menu is deleted when exec returns; dismissing it gives command 0, which does nothing.
    std::unique_ptr<QMenu> menu(BuildColumnMenu());
    if (const int command = CommandOf(menu->exec(globalPos)))
        OnCommand(command);
}

void CMirefoldView::OnHeaderClick(int column)
{
    // Clicking the sorted column flips the direction; any other column sorts ascending. Example:
    // Size ascending, then Size again, gives descending, and then Speed gives Speed ascending.
    if (column == m_sortType) {
        m_sortAscending = !m_sortAscending;
    } else {
        m_sortType = column;
        m_sortAscending = true;
    }
    ShowSortArrow();
    Sort();
}

void CMirefoldView::AutoSizeColumn(int column)
{
    // Out-of-range columns are ignored; the width is the delegate's measured content width.
    if (column >= 0 && column < COL_COUNT)
        m_header->resizeSection(column, m_delegate->ContentWidth(column));
}

int CMirefoldView::SortPosition() const { return m_headerMgr->PositionOf(m_sortType); }

void CMirefoldView::ShowSortArrow()
{
    // The table switches the arrow off when it is not sorting itself: the model sorts here.
    m_header->setSortIndicatorShown(true);
    // The arrow follows m_sortType and m_sortAscending, the same values Sort passes to the model.
    m_header->setSortIndicator(m_sortType, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CMirefoldView::Sort() { m_model->Sort(m_sortType, m_sortAscending); }

void CMirefoldView::ToggleColumn(int type)
{
    if (m_headerMgr->IsShown(type)) {
        // The sorted column goes: sort by File Name instead.
        if (m_sortType == type)
            OnHeaderClick(COL_FILE_NAME);
        m_headerMgr->HideColumn(type);
    } else {
        m_headerMgr->ShowColumn(type);
    }
}

// The view filters no events and lets each one through.
bool CMirefoldView::PreTranslateMessage(QObject*, QEvent*) { return false; }

bool CMirefoldView::OnIdle()
{
    const int first = rowAt(0);
    // rowAt gives -1 when no row is at the top, for example in an empty list; the model then
    // starts from row 0.
    m_model->MarkMissingFiles(first < 0 ? 0 : first);
    return false;
}

void CMirefoldView::OnCommand(int id)
{
    // Recent-folder ranges are checked first, then column toggles, then parent commands, then
    // local ones; the first match wins.
    if (id >= ID_COPY_RECENT_FIRST && id <= ID_COPY_RECENT_LAST) {
        if (m_parent)
            m_parent->CopyToRecentFolder(id);
        return;
    }
    if (id >= ID_MOVE_RECENT_FIRST && id <= ID_MOVE_RECENT_LAST) {
        if (m_parent)
            m_parent->MoveToRecentFolder(id);
        return;
    }
    for (const ColumnToggle& toggle : kColumnToggles)
        if (toggle.command == id) {
            ToggleColumn(toggle.type);
            return;
        }
    // Commands the window holding the list carries out.
    static const std::pair<int, void (IDownloadItemsViewParent::*)()> parentCommands[] = {
        {ID_CANCEL_ALL, &IDownloadItemsViewParent::CancelAllDownloads},
        {ID_OPEN_DOWNLOAD_FOLDER, &IDownloadItemsViewParent::OpenDownloadFolder},
        {ID_PROPERTIES, &IDownloadItemsViewParent::ShowItemProperties},
        {ID_COPY_CHOOSE, &IDownloadItemsViewParent::CopyToChosenFolder},
        {ID_MOVE_CHOOSE, &IDownloadItemsViewParent::MoveToChosenFolder},
    };
    for (const auto& [command, call] : parentCommands)
        if (command == id) {
            // Parent commands are silently dropped when the view has no parent.
            if (m_parent)
                (m_parent->*call)();
            return;
        }
    switch (id) {
    case ID_OPEN: OpenSelected(); break;
    case ID_CANCEL_SELECTED: CancelSelected(); break;
    case ID_DOWNLOAD_IN_BROWSER: DownloadSelectedInBrowser(); break;
    case ID_DELETE: DeleteSelected(); break;
    default: break;
    }
}

QMenu* CMirefoldView::BuildColumnMenu()
{
    auto* menu = new QMenu(this);
    // Id and File Name are shown checked but disabled, so this menu can never hide them.
    for (const auto& [label, id] : {std::pair{"Id", int(ID_COL_ID)}, std::pair{"File Name", int(ID_COL_FILE_NAME)}}) {
        QAction* action = AddCommand(menu, label, id, false);
        action->setCheckable(true);
        action->setChecked(true);
    }
    for (const ColumnToggle& toggle : kColumnToggles) {
        QAction* action = AddCommand(menu, toggle.label, toggle.command);
        action->setCheckable(true);
        action->setChecked(m_headerMgr->IsShown(toggle.type));
    }
    return menu;
}

QMenu* CMirefoldView::BuildContextMenu()
{
    // Each item's enabled state is fixed when the menu is built from the current selection; the
    // caller owns the menu.
    auto* menu = new QMenu(this);
    AddCommand(menu, "&Open", ID_OPEN, CanOpenSelected());
    menu->addSeparator();
    AddCommand(menu, "Cancel &Selected", ID_CANCEL_SELECTED, CanCancelSelected());
    AddCommand(menu, "Cancel &All", ID_CANCEL_ALL, m_parent && m_parent->IsJobRunning());
    menu->addSeparator();
    const bool canCopyMove = CanCopyMoveSelected();
    QMenu* copyMenu = menu->addMenu("Cop&y to Folder");
    AddCommand(copyMenu, "Ch&oose Folder", ID_COPY_CHOOSE);
    QMenu* moveMenu = menu->addMenu("&Move to Folder");
    AddCommand(moveMenu, "Ch&oose Folder", ID_MOVE_CHOOSE);
    // The parent appends its recent folders after Choose Folder; the whole submenu is then enabled
    // or disabled, recent entries included.
    if (m_parent) {
        m_parent->FillCopyRecentFoldersMenu(copyMenu);
        m_parent->FillMoveRecentFoldersMenu(moveMenu);
    }
    copyMenu->setEnabled(canCopyMove);
    moveMenu->setEnabled(canCopyMove);
    AddCommand(menu, "Delete", ID_DELETE, CanDeleteSelected());
    menu->addSeparator();
    AddCommand(menu, "Download Using &Browser", ID_DOWNLOAD_IN_BROWSER, CanDownloadInBrowser());
    menu->addSeparator();
    AddCommand(menu, "P&roperties", ID_PROPERTIES, CanShowProperties());
    menu->addSeparator();
    AddCommand(menu, "Open &Download Folder", ID_OPEN_DOWNLOAD_FOLDER);
    return menu;
}

void CMirefoldView::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Delete key trashes the selection; with any modifier the table handles the key.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        DeleteSelected();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void CMirefoldView::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu(BuildContextMenu());
    if (const int command = CommandOf(menu->exec(event->globalPos())))
        OnCommand(command);
    event->accept();
}

QString CMirefoldView::TipText(int row) const
{
    // Rows outside the model, or items without status info, give an empty tip, which the viewport
    // treats as "hide".
    if (row < 0 || row >= m_model->rowCount() || !m_model->Item(row)->HasStatusInfo())
        return QString();
    // Wrapped to kTipMaxWidth in the tooltip font, so long status text shows as several lines.
    return WrapToWidth(Qs(m_model->Item(row)->GetStatusInfo()), QFontMetrics(QToolTip::font()), kTipMaxWidth);
}

bool CMirefoldView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const int row = rowAt(help->pos().y());
    // A point past the last column gives no tip, even on a valid row.
    const QString text = columnAt(help->pos().x()) >= 0 ? TipText(row) : QString();
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos() + QPoint(15, 15), text, viewport(), visualRect(m_model->index(row, 0)));
    // Every tooltip event is consumed, so the table's own tooltip handling never runs.
    return true;
}
