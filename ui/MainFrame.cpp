/*
 * Builds and runs the downloader's main window: the menus, the toolbar, the address bar, the
 * status bar and the item list, all driven by integer command ids that OnCommand dispatches. The
 * window also owns the job state machine. GotoAddress and the cancel and close paths set
 * m_jobState, and OnRefreshTimer, on each timer tick, compares it with the engine's state until
 * the job returns to Ready or the window is destroyed. Options and settings are restored before
 * the list view is made and saved once, by Destroy. The recent folder lists in m_settings feed
 * menus that are rebuilt every time they open.
 */
#include "ui/MainFrame.h"

#include "app/MainLoop.h"
#include "engine/Ombrex.h"
#include "helpers/AsciiText.h"
#include "helpers/Registry.h"
#include "helpers/ShellCommand.h"
#include "helpers/WException.h"
#include "ui/AddressbarTB.h"
#include "ui/MainStatusBar.h"
#include "ui/MakerSite.h"
#include "ui/MirefoldView.h"
#include "ui/Prompts.h"
#include "ui/RecentEntries.h"
#include "ui/TimerManager.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/DIPropsDlg.h"
#include "ui/dialogs/OptionsDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString Qs(const std::string& text) { return QString::fromStdString(text); }

// The command a menu choice stands for, or 0.
int CommandOf(const QAction* action) { return action ? action->data().toInt() : 0; }

// The menu owns the new action. The id goes into the action's data, where CommandOf reads it back,
// so an id of 0 makes an entry that runs nothing.
QAction* AddItem(QMenu* menu, const QString& label, int id, bool enabled = true)
{
    QAction* action = menu->addAction(label);
    action->setData(id);
    action->setEnabled(enabled);
    return action;
}

// The status bar help and the toolbar tip of each command, split at the line break.
struct CommandHelp {
    // The command the help belongs to.
    int id;
    // Status bar text and tool tip, separated by one '\n'.
    const char* text;
};
// Read only by AddCommand. A command with no entry here, such as ID_CHECK_UPDATES, gets neither a
// status tip nor a tool tip.
const CommandHelp kCommandHelp[] = {
    {CMainFrame::ID_GOTO_URL, "Go to URL\nGo to URL"},
    {CMainFrame::ID_CANCEL_ALL, "Cancel all downloads\nCancel all downloads"},
    {CMainFrame::ID_OPEN, "Open selected item(s)\nOpen selected"},
    {CMainFrame::ID_CANCEL_SELECTED, "Cancel selected\nCancel selected"},
    {CMainFrame::ID_DOWNLOAD_IN_BROWSER, "Download using browser\nOpen in browser"},
    {CMainFrame::ID_OPEN_DOWNLOAD_FOLDER, "Open download folder\nOpen download folder"},
    {CMainFrame::ID_PROPERTIES, "Show properties\nShow properties"},
    {CMainFrame::ID_HELP_CONTENTS, "Open Help\nHelp"},
    {CMainFrame::ID_OPTIONS, "Display options dialog\nEdit options"},
    {CMainFrame::ID_COPY_CHOOSE, "Copy item(s) to another folder\nCopy item(s) to folder"},
    {CMainFrame::ID_MOVE_CHOOSE, "Move item(s) to another folder\nMove item(s) to folder"},
    {CMainFrame::ID_DELETE, "Delete selected\nDelete selected"},
    {CMainFrame::ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
    {CMainFrame::ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
    {CMainFrame::ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
    {CMainFrame::ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
};

// The toolbar's pictures: always the program's own, so that they share one style whatever
// the desktop theme is.
struct ToolIcon {
    // The command whose action shows the picture.
    int id;
    // A Qt resource path, loaded by QIcon.
    const char* path;
};
// Searched one entry at a time by ToolIconPath. Commands missing from the table, such as Exit, get
// no icon, in the menus as well as on the toolbar.
const ToolIcon kToolIcons[] = {
    {CMainFrame::ID_OPTIONS, ":/icons/options.svg"},
    {CMainFrame::ID_OPEN, ":/icons/open.svg"},
    {CMainFrame::ID_CANCEL_SELECTED, ":/icons/cancel-selected.svg"},
    {CMainFrame::ID_CANCEL_ALL, ":/icons/cancel-all.svg"},
    {CMainFrame::ID_COPY_CHOOSE, ":/icons/copy-to-folder.svg"},
    {CMainFrame::ID_MOVE_CHOOSE, ":/icons/move-to-folder.svg"},
    {CMainFrame::ID_DELETE, ":/icons/delete.svg"},
    {CMainFrame::ID_DOWNLOAD_IN_BROWSER, ":/icons/download-in-browser.svg"},
    {CMainFrame::ID_PROPERTIES, ":/icons/properties.svg"},
    {CMainFrame::ID_OPEN_DOWNLOAD_FOLDER, ":/icons/open-download-folder.svg"},
    {CMainFrame::ID_HELP_CONTENTS, ":/icons/help.svg"},
};

// Compares with Qt's Unicode case folding, so "/Data" and "/data" match. The copy/move folder list
// uses this; recent sites use the ASCII-only comparison instead.
bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    return Qs(a).compare(Qs(b), Qt::CaseInsensitive) == 0;
}

// Example: "/home/u/dl" becomes "/home/u/dl/", a path that already ends in '/' is returned
// unchanged, and an empty path stays empty.
std::string WithTrailingSeparator(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// Wayland compositors place top-level windows themselves; X11 lets the program choose.
bool ClientPlacesWindows() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

} // namespace

// The order of the steps matters. CreateToolBar looks up actions that CreateMenus made.
// LoadConfiguration fills the address bar and the status bar, so both must exist before it runs.
// The view is built after the settings are restored, because it takes m_settings and
// FitWidthToColumns measures it. ApplyStartupValues runs last, because it may start a download
// that needs the view and the timer.
CMainFrame::CMainFrame(const StartupValues& startup)
    : m_shellOpen([opener = new CShellOpener(this)](const std::string& target, CShellOpener::Done done) {
          opener->Open(target, std::move(done));
      })
{
    setWindowTitle(QStringLiteral("Quarrow"));
    m_ombrex = CreateOmbrex();
    CreateMenus();
    CreateToolBar();

    m_addressBar = new CAddressbarTB(this, this);
    m_addressBar->setMovable(false);
    // The break puts the address bar on its own row, below the command toolbar.
    addToolBarBreak();
    addToolBar(m_addressBar);
    // The Go action belongs to the address bar rather than to AddCommand, but it is put into the
    // map so that Action(ID_GOTO_URL) still finds it.
    m_actions[ID_GOTO_URL] = m_addressBar->GoAction();
    connect(m_addressBar->GoAction(), &QAction::triggered, this, [this] { GotoAddress(); });

    m_statusBar = new CMainStatusBar(this);
    setStatusBar(m_statusBar);
    connect(m_statusBar, &CMainStatusBar::folderMenuRequested, this, [this](const QPoint& pos) {
        // A fresh menu is built for each request and deleted when the handler returns. exec blocks
        // and returns null when the menu is dismissed, which CommandOf turns into 0, so nothing
        // runs.
        std::unique_ptr<QMenu> menu(BuildDownloadFolderMenu());
        if (const int id = CommandOf(menu->exec(pos)))
            OnCommand(id);
    });
    connect(m_statusBar, &CMainStatusBar::folderDoubleClicked, this, [this] { ChooseDownloadFolder(); });

    // This is the first-start size. A stored frame rectangle replaces it in LoadConfiguration.
    resize(900, 560);
    LoadConfiguration();

    m_view = new CMirefoldView(this, &m_settings, this);
    setCentralWidget(m_view);
    // An empty stored rectangle means no layout was ever saved, so the window is widened to fit
    // the view's columns.
    if (m_settings.m_frameWinPos.IsEmpty())
        FitWidthToColumns();

    // With no current loop, OnIdle is never called, so the enabled state of the commands is not
    // updated.
    if (CMainLoop* loop = CMainLoop::Current()) {
        loop->AddMessageFilter(this);
        loop->AddIdleHandler(this);
    }
    if (CTimerManager* timer = CTimerManager::GetInstance())
        timer->SetClient(this);

    // This uses the address bar, the view and the options, so it must come after all of them are
    // set up.
    ApplyStartupValues(startup);
}

// Destroy guards itself with m_destroyed, so it does nothing here if closeEvent or OnRefreshTimer
// already ran it.
CMainFrame::~CMainFrame() { Destroy(); }

// Returns null for an unknown id, whereas the code elsewhere uses m_actions.at, which throws.
QAction* CMainFrame::Action(int id) const
{
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// Linear search of kToolIcons. Returns null when the command has no picture.
const char* CMainFrame::ToolIconPath(int id)
{
    for (const ToolIcon& icon : kToolIcons)
        if (icon.id == id)
            return icon.path;
    return nullptr;
}

// Makes one action per command and connects its trigger to OnCommand(id). A second call with the
// same id replaces the map entry. In Qt, the text after a tab in the label is only displayed as a
// key hint; the key itself works only when `shortcut` is given.
QAction* CMainFrame::AddCommand(int id, const QString& label, const char* shortcut)
{
    auto* action = new QAction(label, this);
    action->setData(id);
    for (const CommandHelp& help : kCommandHelp)
        if (help.id == id) {
            // QStringList::value returns an empty string for a missing index, so a help text
            // without '\n' sets no tool tip.
            const QStringList parts = QString::fromUtf8(help.text).split(QLatin1Char('\n'));
            action->setStatusTip(parts.value(0));
            action->setToolTip(parts.value(1));
        }
    if (const char* icon = ToolIconPath(id))
        action->setIcon(QIcon(QString::fromLatin1(icon)));
    // Parsed as portable text such as "Ctrl+B".
    if (shortcut)
        action->setShortcut(QKeySequence(QString::fromUtf8(shortcut)));
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_actions[id] = action;
    return action;
}

void CMainFrame::CreateMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(AddCommand(ID_OPTIONS, QStringLiteral("O&ptions...\tAlt+O"), "Alt+O"));
    file->addSeparator();
    file->addAction(AddCommand(ID_APP_EXIT, QStringLiteral("E&xit")));

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    // Both toggles start checked because both bars start visible. The Toggle methods keep the
    // check marks in step afterwards.
    for (const int id : {int(ID_VIEW_TOOLBAR), int(ID_VIEW_STATUS_BAR)}) {
        QAction* toggle =
            AddCommand(id, id == ID_VIEW_TOOLBAR ? QStringLiteral("&Toolbar") : QStringLiteral("&Status Bar"));
        toggle->setCheckable(true);
        toggle->setChecked(true);
        view->addAction(toggle);
    }

    m_actionsMenu = bar->addMenu(QStringLiteral("&Actions"));
    QMenu* actions = m_actionsMenu;
    actions->addAction(AddCommand(ID_OPEN, QStringLiteral("&Open\tEnter")));
    actions->addSeparator();
    actions->addAction(AddCommand(ID_CANCEL_SELECTED, QStringLiteral("Cancel &Selected")));
    actions->addAction(AddCommand(ID_CANCEL_ALL, QStringLiteral("Cancel &All")));
    actions->addSeparator();
    // The submenus are kept in members so that their recent-folder lists can be rebuilt when the
    // menu opens and OnIdle can enable or disable them.
    m_copyMenu = actions->addMenu(QStringLiteral("Cop&y to Folder"));
    m_copyMenu->addAction(AddCommand(ID_COPY_CHOOSE, QStringLiteral("Ch&oose Folder")));
    m_moveMenu = actions->addMenu(QStringLiteral("&Move to Folder"));
    m_moveMenu->addAction(AddCommand(ID_MOVE_CHOOSE, QStringLiteral("Ch&oose Folder")));
    actions->addAction(AddCommand(ID_DELETE, QStringLiteral("&Delete\tDel")));
    actions->addSeparator();
    actions->addAction(AddCommand(ID_DOWNLOAD_IN_BROWSER, QStringLiteral("Download Using &Browser\tCtrl+B"), "Ctrl+B"));
    actions->addSeparator();
    actions->addAction(AddCommand(ID_PROPERTIES, QStringLiteral("P&roperties\tF4"), "F4"));
    actions->addSeparator();
    actions->addAction(AddCommand(ID_OPEN_DOWNLOAD_FOLDER, QStringLiteral("Open &Download Folder\tCtrl+D"), "Ctrl+D"));
    // The recent folders are read afresh each time the menu opens.
    connect(actions, &QMenu::aboutToShow, this, [this] {
        FillCopyRecentFoldersMenu(m_copyMenu);
        FillMoveRecentFoldersMenu(m_moveMenu);
    });
    // The recent-folder entries are made per opening and carry only their id; the shared
    // commands run from their own actions.
    connect(actions, &QMenu::triggered, this, [this](QAction* chosen) {
        const int id = CommandOf(chosen);
        if (id >= ID_COPY_RECENT_FIRST && id < ID_MOVE_RECENT_FIRST + kMaxRecentCopyMoveFolders)
            OnCommand(id);
    });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(AddCommand(ID_HELP_CONTENTS, QStringLiteral("&Help Contents...\tF1"), "F1"));
    help->addAction(AddCommand(ID_CHECK_UPDATES, QStringLiteral("Chec&k for Updates")));
    help->addSeparator();
    help->addAction(AddCommand(ID_APP_ABOUT, QStringLiteral("&About Tandrel...")));

    // Alt+D has no menu item; the window itself carries it.
    addAction(AddCommand(ID_FOCUS_ADDRESS, QStringLiteral("Address"), "Alt+D"));
}

// A 0 in the layout becomes a separator. m_actions.at throws if a listed command was not made in
// CreateMenus, so CreateMenus must run first.
void CMainFrame::CreateToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("Toolbar"));
    m_toolBar->setObjectName(QStringLiteral("mainToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(16, 16));
    const int layout[] = {ID_OPTIONS,
                          0,
                          ID_OPEN,
                          0,
                          ID_CANCEL_SELECTED,
                          ID_CANCEL_ALL,
                          0,
                          ID_COPY_CHOOSE,
                          ID_MOVE_CHOOSE,
                          ID_DELETE,
                          0,
                          ID_DOWNLOAD_IN_BROWSER,
                          0,
                          ID_PROPERTIES,
                          0,
                          ID_OPEN_DOWNLOAD_FOLDER,
                          0,
                          ID_HELP_CONTENTS};
    for (const int id : layout) {
        if (id == 0)
            m_toolBar->addSeparator();
        else
            m_toolBar->addAction(m_actions.at(id));
    }
    // widgetForAction finds a button only once its action is on the bar, so the drop-downs are
    // attached after the loop.
    AttachDropDown(ID_COPY_CHOOSE);
    AttachDropDown(ID_MOVE_CHOOSE);
}

// In MenuButtonPopup mode, a click on the button itself triggers the Choose command, and its arrow
// opens the menu. If the action has no QToolButton, no drop-down is attached.
void CMainFrame::AttachDropDown(int chooseId)
{
    auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(m_actions.at(chooseId)));
    if (!button)
        return;
    auto* menu = new QMenu(button);
    // Rebuilt on every opening, so the menu always shows the current list. clear deletes the
    // actions this menu owns from the last opening.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, chooseId] {
        menu->clear();
        std::unique_ptr<QMenu> built(BuildCopyMoveDropDown(chooseId));
        // The entries are parented to the temporary menu, which would delete them when it is
        // destroyed. Each one is taken out and reparented before the unique_ptr frees the
        // temporary menu.
        for (QAction* item : built->actions()) {
            built->removeAction(item);
            item->setParent(menu);
            menu->addAction(item);
        }
    });
    // The Choose entry carries chooseId, so picking it runs the same command as clicking the
    // button.
    connect(menu, &QMenu::triggered, this, [this](QAction* chosen) {
        if (const int id = CommandOf(chosen))
            OnCommand(id);
    });
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
}

// The caller owns the returned menu. Example: copy with the folders ["/a", "/b"] gives "Choose
// Folder (Copy)" (ID_COPY_CHOOSE), a separator, then "/a" (ID_COPY_RECENT_FIRST) and "/b"
// (ID_COPY_RECENT_FIRST+1). Copy and move list the same shared folder list.
QMenu* CMainFrame::BuildCopyMoveDropDown(int chooseId)
{
    const bool copy = chooseId == ID_COPY_CHOOSE;
    auto* menu = new QMenu(this);
    AddItem(menu, copy ? QStringLiteral("Choose Folder (Copy)") : QStringLiteral("Choose Folder (Move)"), chooseId);
    const auto& folders = m_settings.m_recentCopyMoveFolders;
    if (!folders.empty())
        menu->addSeparator();
    const int firstId = copy ? ID_COPY_RECENT_FIRST : ID_MOVE_RECENT_FIRST;
    // The cap keeps every id inside the range that OnCommand maps to a folder index.
    for (std::size_t i = 0; i < folders.size() && i < std::size_t(kMaxRecentCopyMoveFolders); ++i)
        AddItem(menu, Qs(folders[i]), firstId + int(i));
    return menu;
}

void CMainFrame::LoadConfiguration()
{
    // If the restore fails, the error is shown and loading carries on with whatever m_options
    // holds.
    try {
        m_options.Restore(nullptr);
        // The options are marked unmodified right after loading, so only later changes count.
        m_options.m_bModified = false;
    } catch (const HELPERS::WException& e) {
        Prompts().ShowError(
            this, Qs(std::string("Could not load configuration options!  Using defaults.\n") + "Error is: " + e.what()),
            QStringLiteral("Error loading configuration options"));
    }
    // Runs even after a failed restore, so the status bar always shows the folder that a download
    // would use.
    m_statusBar->SetFolderText(Qs(m_options.m_downloadFolder.GetPath()));
    m_extraOptions.Restore(nullptr);
    m_extraOptionsModified = false;

    try {
        m_settings.Restore(nullptr);
        // The combo rows are added in list order, so row i matches m_recentSites[i], which
        // AddRecentSite relies on.
        for (const std::string& site : m_settings.m_recentSites)
            m_addressBar->AddString(Qs(site));
        const PersistSettings::Rect& r = m_settings.m_frameWinPos;
        if (!r.IsEmpty()) {
            const QRect fitted = FitOnScreen(r);
            // Where the compositor places the window, only the fitted size is applied.
            if (ClientPlacesWindows())
                setGeometry(fitted);
            else
                resize(fitted.size());
        }
    } catch (...) {
        // A damaged settings file only costs the remembered layout.
    }
    // Runs even when the settings failed to load, so the current download folder is always in the
    // recent list.
    AddRecentDownloadFolder(m_options.m_downloadFolder.GetPath(), m_settings);
}

// The stored rectangle is fitted onto the screen under its centre, or onto the primary screen.
// With no screen at all, the rectangle is kept and only each side is capped at 4096.
QRect CMainFrame::FitOnScreen(const PersistSettings::Rect& stored)
{
    // The file may hold anything: sizes in 64 bits, so that no difference overflows.
    const std::int64_t width = std::int64_t(stored.right) - stored.left;
    const std::int64_t height = std::int64_t(stored.bottom) - stored.top;
    const QPoint center(int(stored.left + width / 2), int(stored.top + height / 2));
    const QScreen* screen = QGuiApplication::screenAt(center);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(stored.left, stored.top, int(std::min<std::int64_t>(width, 4096)),
                     int(std::min<std::int64_t>(height, 4096)));
    // The frame too must fit: the platform window is made now so that its margins are known
    // (a window manager that reports them only once mapped may still nudge the window).
    create();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QRect available = screen->availableGeometry().marginsRemoved(frame);
    // The lower bound is min(minimum, room), so it never exceeds room, which std::clamp requires.
    // Example: room 1900 turns a size of 3000 into 1900, and if room is below the minimum, the
    // result is room.
    const auto fit = [](std::int64_t size, int minimum, int room) {
        return int(std::clamp<std::int64_t>(size, std::min(minimum, room), room));
    };
    const int w = fit(width, kMinFrameWidth, available.width());
    const int h = fit(height, kMinFrameHeight, available.height());
    // Moves the window inside the area without changing its size. Example: area left 0, width
    // 1920, w 1000 and stored left 1500 give x 920.
    const int x =
        int(std::clamp<std::int64_t>(stored.left, available.left(), available.left() + available.width() - w));
    const int y = int(std::clamp<std::int64_t>(stored.top, available.top(), available.top() + available.height() - h));
    return QRect(x, y, w, h);
}

// The width needed is the total width of the columns plus the row header, the vertical scroll bar,
// the frame on both sides and 8 more pixels.
void CMainFrame::FitWidthToColumns()
{
    // A first start shows every column without scrolling, as far as the screen allows.
    const int wanted = m_view->horizontalHeader()->length() + m_view->verticalHeader()->sizeHint().width() +
                       m_view->verticalScrollBar()->sizeHint().width() + 2 * m_view->frameWidth() + 8;
    const QScreen* screen = this->screen();
    // The room is 90% of the available area. Without a screen, room is the wanted width by the
    // current height, so nothing shrinks.
    const QSize room = screen ? screen->availableGeometry().size() * 9 / 10 : QSize(wanted, height());
    // On a small screen the default size shrinks too, so the whole window stays in view.
    resize(QSize(std::max(width(), std::min(wanted, room.width())), height()).boundedTo(room));
}

void CMainFrame::ApplyStartupValues(const StartupValues& startup)
{
    // The options dialog flag is honoured only when a startup URL is given.
    if (startup.CommandLineFailed || startup.StartupURL.empty())
        return;
    m_addressBar->SetText(Qs(startup.StartupURL));
    if (startup.ShowOptionsDlgOnStartup) {
        // The address is then opened from OnOptionsDlgClosed, and only if the options were
        // applied.
        m_optionsDlgAtStartup = true;
        OpenOptionsDialog();
    } else {
        GotoAddress();
    }
}

// The id ranges are tested before the switch. Example: ID_COPY_RECENT_FIRST+2 copies the selection
// to the third recent folder. The download folder range includes ID_DOWNLOAD_FOLDER_LAST.
void CMainFrame::OnCommand(int id)
{
    if (id >= ID_COPY_RECENT_FIRST && id < ID_COPY_RECENT_FIRST + kMaxRecentCopyMoveFolders) {
        CopyToRecentFolder(id);
        return;
    }
    if (id >= ID_MOVE_RECENT_FIRST && id < ID_MOVE_RECENT_FIRST + kMaxRecentCopyMoveFolders) {
        MoveToRecentFolder(id);
        return;
    }
    if (id >= ID_DOWNLOAD_FOLDER_FIRST && id <= ID_DOWNLOAD_FOLDER_LAST) {
        const std::size_t index = std::size_t(id - ID_DOWNLOAD_FOLDER_FIRST);
        // The menu was built earlier, so an index beyond the current list is ignored.
        if (index < m_settings.m_recentDownloadFolders.size())
            SetDownloadFolder(m_settings.m_recentDownloadFolders[index]);
        return;
    }
    switch (id) {
    case ID_CHOOSE_DOWNLOAD_FOLDER: ChooseDownloadFolder(); break;
    case ID_GOTO_URL: GotoAddress(); break;
    case ID_FOCUS_ADDRESS: m_addressBar->FocusCombo(); break;
    case ID_CANCEL_ALL: CancelAllDownloads(); break;
    case ID_OPEN: m_view->OpenSelected(); break;
    case ID_CANCEL_SELECTED: m_view->CancelSelected(); break;
    case ID_DOWNLOAD_IN_BROWSER: m_view->DownloadSelectedInBrowser(); break;
    case ID_OPEN_DOWNLOAD_FOLDER: OpenDownloadFolder(); break;
    case ID_PROPERTIES: ShowItemProperties(); break;
    case ID_HELP_CONTENTS: OpenHelp(); break;
    case ID_CHECK_UPDATES: OpenUpdatesPage(); break;
    case ID_OPTIONS: OpenOptionsDialog(); break;
    case ID_COPY_CHOOSE: CopyToChosenFolder(); break;
    case ID_MOVE_CHOOSE: MoveToChosenFolder(); break;
    case ID_DELETE: m_view->DeleteSelected(); break;
    case ID_APP_EXIT: close(); break;
    case ID_VIEW_TOOLBAR: ToggleToolBar(); break;
    case ID_VIEW_STATUS_BAR: ToggleStatusBar(); break;
    case ID_APP_ABOUT: OpenAboutBox(); break;
    // The new-document command means nothing here.
    case ID_FILE_NEW:
    default: break;
    }
}

// If a job is running and the user agrees, the job is cancelled with the FOR_NEW_ADDRESS states.
// When the cancel ends, OnRefreshTimer calls this again, which reads the address bar at that
// moment. Any other job state, or a destroyed window, does nothing.
void CMainFrame::GotoAddress()
{
    if (m_jobState == FJS_REQUESTING_PAGE || m_jobState == FJS_DOWNLOADING) {
        if (!Prompts().AskYesNo(this, QStringLiteral("Are you sure you want to cancel all current downloads?"),
                                QStringLiteral("Cancel All Downloads?")))
            return;
        BeginCancel(FJS_CANCELING_PAGE_FOR_NEW_ADDRESS, FJS_CANCELING_DOWNLOADS_FOR_NEW_ADDRESS);
        return;
    }
    if (IsJobState(m_jobState) || m_destroyed)
        return;

    InitHttpLibrary();
    CTimerManager* timer = CTimerManager::GetInstance();
    // Without a timer, nothing could observe the job, so none is started.
    if (!timer)
        return;
    try {
        m_view->ClearItems();
        m_ombrex->ClearDownloadItems();
        m_addressBar->SelectAll();
        const std::string address = m_addressBar->GetText().toStdString();

        // A completed engine is reset for the new job. Any state other than idle or completed is
        // refused.
        const DownloaderState state = m_ombrex->GetState(false);
        if (state == DS_COMPLETED) {
            m_ombrex->ResetState();
        } else if (state != DS_IDLE) {
            Prompts().ShowError(this, QStringLiteral("Unknown Error"), QStringLiteral("Error"));
            return;
        }
        // Set before the folder check so that every later failure path resets it to Ready.
        m_jobState = FJS_REQUESTING_PAGE;

        const std::string& folder = m_options.m_downloadFolder.GetPath();
        std::error_code error;
        // The error_code overloads report failure instead of throwing. create_directory makes only
        // the last level, so a folder whose parent is missing fails here.
        if (!std::filesystem::is_directory(folder, error) && !std::filesystem::create_directory(folder, error)) {
            Prompts().ShowError(this, Qs("Could not create download folder: " + folder), QStringLiteral("Error"));
            m_jobState = FJS_READY;
            return;
        }
        m_ombrex->SetConfigOptions(m_options);
        m_ombrex->SetLinkSources(LinkSourcesOf(m_extraOptions));
        m_ombrex->SetSaveSettings(MakeSaveSettings(m_options));
        m_ombrex->GotoURL(address);
        // The timer's ticks reach OnRefreshTimer, which carries the job on from here.
        timer->Start(int(RefreshPeriodMs(m_options.m_dvRefreshRate)));
    } catch (const std::runtime_error& e) {
        // The timer stops and the state returns to Ready, so a later GotoAddress is not blocked by
        // a job state.
        timer->Stop();
        m_jobState = FJS_READY;
        const std::string text = e.what();
        Prompts().ShowError(this, Qs(text.empty() ? "Caught runtime error in GotoAddress!" : text),
                            QStringLiteral("Error"));
    } catch (...) {
        timer->Stop();
        m_jobState = FJS_READY;
        Prompts().ShowError(this, QStringLiteral("Unknown Error"), QStringLiteral("Error"));
    }
}

void CMainFrame::CancelAllDownloads()
{
    // The question is asked in every state, but only a page request or a download in progress is
    // cancelled.
    if (!Prompts().AskYesNo(this, QStringLiteral("Are you sure you want to cancel all downloads?"),
                            QStringLiteral("Cancel All Downloads?")))
        return;
    if (m_jobState == FJS_REQUESTING_PAGE || m_jobState == FJS_DOWNLOADING)
        BeginCancel(FJS_CANCELING_PAGE, FJS_CANCELING_DOWNLOADS);
}

// Callers invoke this only while requesting a page or downloading. That state picks which cancel
// state to enter. The window stays disabled, with a wait cursor, until finishCancel in
// OnRefreshTimer calls Restore.
void CMainFrame::BeginCancel(int pageState, int downloadState)
{
    m_jobState = m_jobState == FJS_REQUESTING_PAGE ? pageState : downloadState;
    m_ombrex->Cancel();
    setEnabled(false);
    setCursor(Qt::WaitCursor);
}

void CMainFrame::CancelItems(const std::vector<std::int32_t>& ids)
{
    // m_ombrex is null once Destroy has run, and then this does nothing.
    if (m_ombrex)
        m_ombrex->CancelDownloadItems(ids);
}

void CMainFrame::RefreshView(bool full)
{
    std::vector<DownloadItemPtr> items;
    // A full refresh fetches every item; otherwise only the items the engine reports as changed
    // are fetched.
    if (full)
        m_ombrex->GetDownloadItems(items);
    else
        m_ombrex->GetChangedItems(items);
    m_view->UpdateItems(items);
}

// Undoes BeginCancel's disabled window and wait cursor.
void CMainFrame::Restore()
{
    setEnabled(true);
    unsetCursor();
}

void CMainFrame::StopTimer()
{
    if (CTimerManager* timer = CTimerManager::GetInstance())
        timer->Stop();
}

// Compares the frame's job state with the engine's state on each timer tick. Unless a branch below
// changes it, the state is kept and the timer keeps polling.
void CMainFrame::OnRefreshTimer()
{
    if (!IsJobState(m_jobState) || !m_ombrex)
        return;
    const int s = m_ombrex->GetState(true);
    const int was = m_jobState;
    // The page has arrived: show its address (after redirects) and remember it.
    const auto takePageAddress = [this] {
        const std::string address = m_ombrex->GetCurrentURL();
        m_addressBar->SetText(Qs(address));
        AddRecentSite(address);
    };
    // A cancel has finished: back to Ready, and on to the new address if one is waiting.
    const auto finishCancel = [this, was](bool refresh) {
        if (refresh)
            RefreshView(true);
        Restore();
        m_jobState = FJS_READY;
        StopTimer();
        CleanupHttpLibrary();
        if (was == FJS_CANCELING_PAGE_FOR_NEW_ADDRESS || was == FJS_CANCELING_DOWNLOADS_FOR_NEW_ADDRESS)
            GotoAddress();
    };
    // The close that closeEvent put off ends here. Destroy saves the configuration and posts the
    // quit.
    const auto finishClose = [this] {
        m_jobState = FJS_CLOSED;
        StopTimer();
        CleanupHttpLibrary();
        Destroy();
    };

    switch (was) {
    case FJS_REQUESTING_PAGE:
        // The page failed or was cancelled before any download began, so nothing is left to
        // refresh.
        if (s == DS_PAGE_FAILED) {
            m_jobState = FJS_READY;
            StopTimer();
            // The box keeps its text; the reason is there for whoever wants to know.
            Prompts().ShowErrorDetails(this, QStringLiteral("Could not retrieve requested URL"),
                                       QStringLiteral("Error retrieving URL"), Qs(m_ombrex->GetPageFailureReason()));
        } else if (s == DS_PAGE_CANCELLED) {
            m_jobState = FJS_READY;
            StopTimer();
        } else if (s == DS_DOWNLOADING) {
            takePageAddress();
            m_jobState = FJS_DOWNLOADING;
            RefreshView(false);
        } else if (s == DS_COMPLETED) {
            takePageAddress();
            RefreshView(true);
            StopTimer();
            m_jobState = FJS_READY;
        }
        break;
    case FJS_CANCELING_PAGE:
    case FJS_CANCELING_PAGE_FOR_NEW_ADDRESS:
        if (s == DS_FETCHING_PAGE)
            break;
        // The page arrived before the cancel took effect, so the downloads it started must be
        // cancelled too. The state moves to the matching downloads-cancel state.
        if (s == DS_DOWNLOADING)
            m_jobState = was == FJS_CANCELING_PAGE ? FJS_CANCELING_DOWNLOADS : FJS_CANCELING_DOWNLOADS_FOR_NEW_ADDRESS;
        else
            finishCancel(s == DS_PAGE_FAILED || s == DS_PAGE_CANCELLED || s == DS_COMPLETED);
        break;
    case FJS_CLOSING_AFTER_PAGE_CANCEL:
        if (s == DS_FETCHING_PAGE)
            break;
        // The page had arrived before the close was asked for: the site was visited.
        if (s >= DS_DOWNLOADING)
            takePageAddress();
        // The downloads still running must be cancelled before the window goes. Any other state,
        // from DS_DOWNLOADING up, closes at once.
        if (s == DS_DOWNLOADING)
            m_jobState = FJS_CLOSING_AFTER_DOWNLOAD_CANCEL;
        else
            finishClose();
        break;
    case FJS_DOWNLOADING:
        if (s == DS_DOWNLOADING) {
            RefreshView(false);
            break;
        }
        // Any state other than downloading ends the job. The list gets a full refresh only after
        // failed or completed downloads.
        if (s == DS_DOWNLOADS_FAILED || s == DS_COMPLETED)
            RefreshView(true);
        StopTimer();
        m_jobState = FJS_READY;
        CleanupHttpLibrary();
        break;
    case FJS_CANCELING_DOWNLOADS:
    case FJS_CANCELING_DOWNLOADS_FOR_NEW_ADDRESS:
        // Waits while the engine is still downloading. For any other state the cancel finishes,
        // with a full refresh only after cancelled, failed or completed downloads.
        if (s != DS_DOWNLOADING)
            finishCancel(s == DS_DOWNLOADS_CANCELLED || s == DS_DOWNLOADS_FAILED || s == DS_COMPLETED);
        break;
    case FJS_CLOSING_AFTER_DOWNLOAD_CANCEL:
        if (s != DS_DOWNLOADING)
            finishClose();
        break;
    default: break;
    }
}

// The combo rows mirror m_recentSites. A result of 0 leaves both as they are, a positive result is
// the row to remove before the address goes to the top, and any other result only inserts.
// Example: [a, b, c] and a visit to b gives 1, so row 1 goes and b is inserted at row 0: [b, a,
// c].
void CMainFrame::AddRecentSite(const std::string& address)
{
    const int index = MoveToFront(m_settings.m_recentSites, address, kMaxRecentSites, HELPERS::EqualsIgnoringAsciiCase);
    if (index == 0)
        return;
    if (index > 0)
        m_addressBar->DeleteString(index);
    m_addressBar->InsertString(0, Qs(address));
    // The drop-down holds no more lines than the list it shows.
    while (m_addressBar->Combo()->count() > int(m_settings.m_recentSites.size()))
        m_addressBar->DeleteString(m_addressBar->Combo()->count() - 1);
}

void CMainFrame::AddRecentCopyMoveFolder(const std::string& path)
{
    // Folders that differ only in letter case count as one entry.
    MoveToFront(m_settings.m_recentCopyMoveFolders, path, kMaxRecentCopyMoveFolders, EqualsIgnoringCase);
}

void CMainFrame::FillCopyRecentFoldersMenu(QMenu* menu) { FillRecentFoldersMenu(menu, ID_COPY_RECENT_FIRST); }

void CMainFrame::FillMoveRecentFoldersMenu(QMenu* menu) { FillRecentFoldersMenu(menu, ID_MOVE_RECENT_FIRST); }

// Keeps the menu laid out as the Choose entry, a separator, then one "Recent Folders" submenu. The
// first fill adds the separator. Later fills delete the previous submenu, which also takes its
// entry out of the menu, before appending the new one. An empty list shows a disabled "None" entry
// with id 0.
void CMainFrame::FillRecentFoldersMenu(QMenu* menu, int firstId)
{
    if (!menu)
        return;
    const QList<QAction*> items = menu->actions();
    if (items.size() < 2) {
        menu->addSeparator();
    } else if (items.size() > 2) {
        // The previous "Recent Folders" entry goes with its popup.
        if (QMenu* old = items[2]->menu())
            delete old;
        else
            menu->removeAction(items[2]);
    }
    auto* recent = new QMenu(QStringLiteral("&Recent Folders"), menu);
    const auto& folders = m_settings.m_recentCopyMoveFolders;
    if (folders.empty())
        AddItem(recent, QStringLiteral("None"), 0, false);
    for (std::size_t i = 0; i < folders.size() && i < std::size_t(kMaxRecentCopyMoveFolders); ++i)
        AddItem(recent, QStringLiteral("&%1 %2").arg(i).arg(Qs(folders[i])), firstId + int(i));
    menu->addMenu(recent);
}

void CMainFrame::CopyToRecentFolder(int commandId) { TransferToRecentFolder(commandId, ID_COPY_RECENT_FIRST, false); }

void CMainFrame::MoveToRecentFolder(int commandId) { TransferToRecentFolder(commandId, ID_MOVE_RECENT_FIRST, true); }

// Maps the id back to a folder index. An index outside the list, or an empty path, gives the error
// box. Unlike a chosen folder, the recent list order is left as it is.
void CMainFrame::TransferToRecentFolder(int commandId, int firstId, bool move)
{
    const int index = commandId - firstId;
    const auto& folders = m_settings.m_recentCopyMoveFolders;
    if (index < 0 || index >= int(folders.size()) || folders[std::size_t(index)].empty()) {
        Prompts().ShowError(this,
                            move ? QStringLiteral("Could not move selected items to requested folder")
                                 : QStringLiteral("Could not copy selected items to requested folder"),
                            QStringLiteral("Error"));
        return;
    }
    const HELPERS::WinDirectory folder(folders[std::size_t(index)]);
    if (move)
        m_view->MoveSelectedTo(folder);
    else
        m_view->CopySelectedTo(folder);
}

void CMainFrame::CopyToChosenFolder() { TransferToChosenFolder(false); }

void CMainFrame::MoveToChosenFolder() { TransferToChosenFolder(true); }

void CMainFrame::TransferToChosenFolder(bool move)
{
    const auto& folders = m_settings.m_recentCopyMoveFolders;
    // The dialog opens at the most recent folder. Cancelling returns an empty string, and then
    // nothing happens.
    const QString chosen = Prompts().ChooseFolder(this, QStringLiteral("Select Destination Folder"),
                                                  folders.empty() ? QString() : Qs(folders.front()));
    if (chosen.isEmpty())
        return;
    const std::string path = chosen.toStdString();
    // The folder is recorded at the front of the recent list before the transfer runs.
    AddRecentCopyMoveFolder(path);
    if (move)
        m_view->MoveSelectedTo(HELPERS::WinDirectory(path));
    else
        m_view->CopySelectedTo(HELPERS::WinDirectory(path));
}

void CMainFrame::ChooseDownloadFolder()
{
    try {
        const QString chosen = Prompts().ChooseFolder(this, QStringLiteral("Select Download Folder"),
                                                      Qs(m_options.m_downloadFolder.GetPath()));
        if (!chosen.isEmpty())
            SetDownloadFolder(WithTrailingSeparator(chosen.toStdString()));
    } catch (const HELPERS::WException& e) {
        Prompts().ShowError(this, Qs(e.what()), QStringLiteral("Error"));
    }
}

void CMainFrame::SetDownloadFolder(std::string folder)
{
    // Not a change of the options file: only the Options dialog marks the options modified.
    m_options.m_downloadFolder = folder;
    m_statusBar->SetFolderText(Qs(folder));
    AddRecentDownloadFolder(folder, m_settings);
}

// The caller owns the menu. The list is walked backwards, so the last stored folder comes first,
// while each id keeps its stored index for OnCommand. Example: [A, B, C] gives C (FIRST+2), B,
// then A (FIRST+0). The current folder is shown checked and disabled.
QMenu* CMainFrame::BuildDownloadFolderMenu()
{
    auto* menu = new QMenu(this);
    const auto& folders = m_settings.m_recentDownloadFolders;
    for (std::size_t i = folders.size(); i-- > 0;) {
        QAction* item = AddItem(menu, Qs(folders[i]), ID_DOWNLOAD_FOLDER_FIRST + int(i));
        if (folders[i] == m_options.m_downloadFolder.GetPath()) {
            item->setCheckable(true);
            item->setChecked(true);
            item->setEnabled(false);
        }
    }
    if (!folders.empty())
        menu->addSeparator();
    AddItem(menu, QStringLiteral("Choose Folder"), ID_CHOOSE_DOWNLOAD_FOLDER);
    return menu;
}

// A missing folder is created before it is opened. Both checks use error codes, so a failure shows
// the message instead of throwing.
void CMainFrame::OpenDownloadFolder()
{
    const std::string& folder = m_options.m_downloadFolder.GetPath();
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error) && !std::filesystem::create_directory(folder, error)) {
        Prompts().ShowError(this,
                            QStringLiteral("Could not open download folder because it does not exist\n"
                                           "Attempt to create specified download folder failed as well!\n"
                                           "Please choose another downloader and try again"),
                            QStringLiteral("Error"));
        return;
    }
    OpenWithShell(folder,
                  [this](const QString& reason) { Prompts().ShowError(this, reason, QStringLiteral("Error")); });
}

void CMainFrame::OpenHelp()
{
    std::string path;
    try {
        // An empty path is thrown as an error, so it reaches the same message box as a failed
        // read.
        path = HELPERS::ReadRegistryString(kHelpFileKey);
        if (path.empty())
            throw HELPERS::WException("Could not locate help file!");
    } catch (const HELPERS::WException& e) {
        Prompts().ShowError(this, Qs(e.what()), QStringLiteral("Error opening help"));
        return;
    } catch (...) {
        Prompts().ShowError(this, QStringLiteral("Could not display help!"), QStringLiteral("Error"));
        return;
    }
    OpenWithShell(path, [this](const QString& reason) {
        Prompts().ShowError(this, reason, QStringLiteral("Error opening help"));
    });
}

void CMainFrame::OpenUpdatesPage()
{
    // The page address is kMakerSite followed by kUpdatesPath.
    OpenWithShell(std::string(kMakerSite) + kUpdatesPath, [this](const QString& reason) {
        Prompts().ShowError(this, QStringLiteral("Could not open the updates page!\n") + reason,
                            QStringLiteral("Error"));
    });
}

// An empty reason means success and is ignored. An exception thrown by the opener goes through the
// same callback. An exception with an empty message therefore reports nothing.
void CMainFrame::OpenWithShell(const std::string& target, const std::function<void(const QString& reason)>& failed)
{
    const CShellOpener::Done done = [failed](const std::string& reason) {
        if (!reason.empty())
            failed(Qs(reason));
    };
    try {
        m_shellOpen(target, done);
    } catch (const std::exception& e) {
        done(e.what());
    }
}

// The box is parented to the active window, for example an open dialog, and to this frame only
// when no window is active.
void CMainFrame::OpenAboutBox()
{
    QWidget* owner = QApplication::activeWindow();
    CAboutDlg about(owner ? owner : this);
    Prompts().RunModal(about);
}

// The dialog is modeless, but the frame stays disabled until OnPropDlgClosed. A new dialog
// replaces any earlier one held in m_propsDlg.
void CMainFrame::ShowItemProperties()
{
    if (!m_view->CanShowProperties())
        return;
    const DownloadItemPtr item = m_view->GetSelectedItem();
    if (!item)
        return;
    m_propsDlg = std::make_shared<CDIPropsDlg>(this, this);
    m_propsDlg->SetItem(item);
    m_propsDlg->show();
    setEnabled(false);
    m_propsDlgOpen = true;
    m_view->SetPropertiesItem(item->GetId());
}

void CMainFrame::ShowItemInPropertiesDlg(const DownloadItemPtr& item)
{
    // Does nothing when no properties dialog was ever opened.
    if (m_propsDlg)
        m_propsDlg->SetItem(item);
}

// Undoes ShowItemProperties. The dialog object is kept until the next show or until Destroy.
void CMainFrame::OnPropDlgClosed()
{
    setEnabled(true);
    m_propsDlgOpen = false;
    m_view->ClearPropertiesItem();
}

// These forward item navigation and actions to the view's current selection.
DownloadItemPtr CMainFrame::SelectPrevItem() { return m_view->SelectPrevItem(); }
DownloadItemPtr CMainFrame::SelectNextItem() { return m_view->SelectNextItem(); }
bool CMainFrame::HasPrevItem() { return m_view->HasPrevItem(); }
bool CMainFrame::HasNextItem() { return m_view->HasNextItem(); }
void CMainFrame::OpenItem() { m_view->OpenSelected(); }
void CMainFrame::CancelItem() { m_view->CancelSelected(); }

// m_optionsApplied is cleared so that OnOptionsDlgClosed can tell whether Apply ran during this
// opening. ClearModified runs after the values are filled in, so only the user's later edits count
// as changes.
void CMainFrame::OpenOptionsDialog()
{
    m_optionsApplied = false;
    m_optionsDlg = std::make_shared<COptionsDlg>(m_settings, this, this);
    m_optionsDlg->show();
    setEnabled(false);
    m_optionsDlg->SetOptions(m_options);
    m_optionsDlg->SetExtraOptions(m_extraOptions);
    m_optionsDlg->ClearModified();
}

void CMainFrame::OnOptionsDlgClosed()
{
    setEnabled(true);
    // Only the dialog opened at startup goes on to the address, and only if Apply ran.
    if (m_optionsDlgAtStartup) {
        m_optionsDlgAtStartup = false;
        if (m_optionsApplied)
            GotoAddress();
    }
}

// The extra options and the classic options are copied back separately, each only when the dialog
// reports it changed. m_optionsApplied is set even when nothing changed.
void CMainFrame::ApplyOptions()
{
    if (m_optionsDlg && m_optionsDlg->IsExtraModified()) {
        m_optionsDlg->GetExtraOptions(m_extraOptions);
        m_extraOptionsModified = true;
    }
    // Only a change to the classic pages rewrites the classic file.
    if (m_optionsDlg && m_optionsDlg->IsOptionsModified()) {
        m_optionsDlg->GetOptions(m_options);
        m_options.m_bModified = true;
        m_statusBar->SetFolderText(Qs(m_options.m_downloadFolder.GetPath()));
        try {
            // A failure here keeps the new options in m_options.
            m_ombrex->SetConfigOptions(m_options);
        } catch (const std::exception& e) {
            // The next GotoAddress hands the options over again and reports it there.
            Prompts().ShowError(this, Qs(e.what()), QStringLiteral("Error"));
        }
    }
    m_optionsApplied = true;
}

void CMainFrame::ToggleToolBar()
{
    // The toolbar uses its own flag, while the status bar reads isHidden. Both keep the menu check
    // marks in step.
    m_toolBarVisible = !m_toolBarVisible;
    m_toolBar->setVisible(m_toolBarVisible);
    m_actions.at(ID_VIEW_TOOLBAR)->setChecked(m_toolBarVisible);
}

void CMainFrame::ToggleStatusBar()
{
    const bool show = m_statusBar->isHidden();
    m_statusBar->setVisible(show);
    m_actions.at(ID_VIEW_STATUS_BAR)->setChecked(show);
}

// Returns false, so every event passes on unhandled.
bool CMainFrame::PreTranslateMessage(QObject*, QEvent*)
{
    // The accelerators are the actions' shortcuts, and the list registers its own filter.
    return false;
}

// Refreshes the state text and the enabled state of each command on every idle pass. It stops once
// the window is destroyed, because the view may no longer be usable.
bool CMainFrame::OnIdle()
{
    if (m_destroyed)
        return false;
    m_statusBar->SetStateText(QString::fromUtf8(FrameJobStateLabel(m_jobState)));
    const bool canCopyMove = m_view->CanCopyMoveSelected();
    const std::pair<int, bool> states[] = {
        {ID_OPEN, m_view->CanOpenSelected()},
        {ID_CANCEL_ALL, IsJobRunning()},
        {ID_CANCEL_SELECTED, m_view->CanCancelSelected()},
        {ID_COPY_CHOOSE, canCopyMove},
        {ID_MOVE_CHOOSE, canCopyMove},
        {ID_DELETE, m_view->CanDeleteSelected()},
        {ID_DOWNLOAD_IN_BROWSER, m_view->CanDownloadInBrowser()},
        {ID_PROPERTIES, m_view->CanShowProperties()},
    };
    for (const auto& [id, enabled] : states)
        m_actions.at(id)->setEnabled(enabled);
    // The submenus follow the same test as their Choose commands.
    m_copyMenu->setEnabled(canCopyMove);
    m_moveMenu->setEnabled(canCopyMove);
    return false;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_jobState == FJS_CLOSING_AFTER_PAGE_CANCEL || m_jobState == FJS_CLOSING_AFTER_DOWNLOAD_CANCEL) {
        // Already winding down (a signal or the session's end may ask again meanwhile).
        event->ignore();
        return;
    }
    // The window hides at once, while the close waits for the cancel to end.
    if (m_jobState == FJS_REQUESTING_PAGE || m_jobState == FJS_DOWNLOADING) {
        // The job must wind down first; the refresh tick that sees it end destroys the window.
        m_jobState =
            m_jobState == FJS_REQUESTING_PAGE ? FJS_CLOSING_AFTER_PAGE_CANCEL : FJS_CLOSING_AFTER_DOWNLOAD_CANCEL;
        m_ombrex->Cancel();
        hide();
        event->ignore();
        return;
    }
    // Any other state, including a cancel still in progress, closes at once.
    event->accept();
    Destroy();
}

void CMainFrame::SaveConfiguration()
{
    try {
        // The options are saved on every close, whether or not they changed.
        m_options.Save(nullptr);
    } catch (const HELPERS::WException& e) {
        Prompts().ShowError(this, Qs(e.what()), QStringLiteral("Error"));
    } catch (...) {
        Prompts().ShowError(this, QStringLiteral("Unknow error while attempting to save config options"),
                            QStringLiteral("Error"));
    }
    // The extra options are saved only when changed, and the flag is cleared only on success, so a
    // failed save is retried on a later call.
    if (m_extraOptionsModified) {
        try {
            m_extraOptions.Save(nullptr);
            m_extraOptionsModified = false;
        } catch (const HELPERS::WException& e) {
            Prompts().ShowError(this, Qs(e.what()), QStringLiteral("Error"));
        }
    }
    try {
        m_view->SaveHeaderSettings();
        // normalGeometry keeps the restored size of a maximised window. It is invalid before the
        // window is shown, so geometry is used then.
        const QRect now = normalGeometry().isValid() ? normalGeometry() : geometry();
        // Where the compositor places windows the position we see means nothing: keep the
        // one remembered from a desktop that let us choose, and take only the size.
        PersistSettings::Rect& r = m_settings.m_frameWinPos;
        const QPoint at = ClientPlacesWindows() ? now.topLeft() : QPoint(r.left, r.top);
        // Example: stored {100, 50, 1000, 610} where the compositor places windows, with the
        // window now 1200x700, gives {100, 50, 1300, 750}.
        r = {at.x(), at.y(), at.x() + now.width(), at.y() + now.height()};
        m_settings.Save(nullptr);
    } catch (...) {
        // Losing the remembered layout must not stop the program from closing.
    }
}

// Runs only once. The configuration is saved first, while the view and settings still exist. The
// engine and the dialogs are then released, and the frame is unregistered from the loop and the
// timer so that no idle pass or tick reaches it again. The window is hidden last, and then the
// quit is posted.
void CMainFrame::Destroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    SaveConfiguration();
    m_ombrex.reset();
    m_optionsDlg.reset();
    m_propsDlg.reset();
    if (CMainLoop* loop = CMainLoop::Current()) {
        loop->RemoveMessageFilter(this);
        loop->RemoveIdleHandler(this);
    }
    if (CTimerManager* timer = CTimerManager::GetInstance()) {
        timer->Stop();
        timer->SetClient(nullptr);
    }
    hide();
    if (CMainLoop* loop = CMainLoop::Current())
        loop->PostQuit(1);
}
