/*
 * Hosts the settings dialog: a download-folder row, three option tabs, and OK, Cancel and Apply
 * buttons. The dialog is modeless and only hidden on close, so it can be shown again. Modified
 * flags from the folder edit and the pages drive the Apply button. An idle handler greys controls
 * while the callback refuses changes. Applying validates the pages first, then records the folder
 * as recent, then hands over to the callback; the type view's column widths go back to the
 * settings on close or destruction.
 */
#include "ui/dialogs/OptionsDlg.h"

#include "app/MainLoop.h"
#include "config/ConfigOptions.h"
#include "config/ExtraOptions.h"
#include "config/PersistSettings.h"
#include "helpers/WException.h"
#include "ui/CoolButton.h"
#include "ui/Prompts.h"
#include "ui/dialogs/ControlException.h"
#include "ui/dialogs/FilterOptsTabDlg.h"
#include "ui/dialogs/MiscOptsTabDlg.h"
#include "ui/dialogs/OptionTypesView.h"
#include "ui/dialogs/OptionsDlgCallbackClient.h"
#include "ui/dialogs/OwnedWindow.h"
#include "ui/dialogs/SourcesOptsTabDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

// The dialog has no Qt parent; `owner` only decides where it is placed. It stays registered as an
// idle handler until it is destroyed.
COptionsDlg::COptionsDlg(PersistSettings& settings, IOptionsDlgCallbackClient* callback, QWidget* owner)
    : QDialog(nullptr), m_settings(settings), m_callback(callback)
{
    setWindowTitle(QStringLiteral("Options"));
    setModal(false);

    auto* folderLabel = new QLabel(QStringLiteral("&Download Folder"), this);
    m_folderEdit = new QLineEdit(this);
    m_folderEdit->setReadOnly(true);
    folderLabel->setBuddy(m_folderEdit);
    m_browseButton = new QPushButton(QStringLiteral("&..."), this);
    m_browseButton->setAutoDefault(false);
    m_browseButton->setToolTip(QStringLiteral("Select Download Folder"));
    // The width is the width of four dots plus 20 pixels, which is enough for the "..." label.
    m_browseButton->setFixedWidth(m_browseButton->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 20);
    m_recentButton = new CCoolButton(QStringLiteral("&Recent"), this);
    m_recentButton->setToolTip(QStringLiteral("Recent download folders"));
    m_recentButton->setMinimumHeight(m_browseButton->sizeHint().height());
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folderEdit, 1);
    folderRow->addWidget(m_browseButton);
    folderRow->addWidget(m_recentButton);

    m_tabs = new QTabWidget(this);
    m_filterPage = new CFilterOptsTabDlg(this, m_tabs);
    m_miscPage = new CMiscOptsTabDlg(m_tabs);
    m_tabs->addTab(m_filterPage, QStringLiteral("Filter"));
    m_sourcesPage = new CSourcesOptsTabDlg(m_tabs);
    m_tabs->addTab(m_miscPage, QStringLiteral("Misc"));
    m_tabs->addTab(m_sourcesPage, QStringLiteral("Sources"));

    auto* buttons = new QDialogButtonBox(this);
    m_okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_applyButton = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::ApplyRole);
    m_okButton->setDefault(true);
    m_applyButton->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(folderLabel);
    layout->addLayout(folderRow);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(buttons);

    // The edit is read-only, so its text changes only through SetOptions and SetFolder, and each
    // change marks the folder modified.
    connect(m_folderEdit, &QLineEdit::textChanged, this, [this] {
        m_folderModified = true;
        UpdateApplyButton();
    });
    connect(m_browseButton, &QPushButton::clicked, this, &COptionsDlg::OnChooseFolder);
    connect(m_recentButton->PopupMenu(), &QMenu::aboutToShow, this, &COptionsDlg::BuildRecentMenu);
    connect(m_recentButton, &CCoolButton::menuCommand, this, &COptionsDlg::OnRecentCommand);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { m_tabs->tabBar()->setFocus(); });
    connect(m_filterPage, &CFilterOptsTabDlg::modifiedChanged, this, &COptionsDlg::UpdateApplyButton);
    connect(m_miscPage, &CMiscOptsTabDlg::modifiedChanged, this, &COptionsDlg::UpdateApplyButton);
    connect(m_sourcesPage, &CSourcesOptsTabDlg::modifiedChanged, this, &COptionsDlg::UpdateApplyButton);
    connect(m_okButton, &QPushButton::clicked, this, &COptionsDlg::OnOK);
    connect(m_cancelButton, &QPushButton::clicked, this, &COptionsDlg::OnCancel);
    connect(m_applyButton, &QPushButton::clicked, this, &COptionsDlg::OnApply);

    // Saved widths are used only when exactly two are stored, one per column; anything else keeps
    // the view's default widths.
    if (m_settings.m_ftViewColWidths.size() == 2)
        m_filterPage->TypesView()->SetColumnWidths(m_settings.m_ftViewColWidths[0], m_settings.m_ftViewColWidths[1]);

    ClearModified();
    m_tabs->tabBar()->setFocus();
    if (CMainLoop* loop = CMainLoop::Current())
        loop->AddIdleHandler(this);
    PlaceOwnedWindow(this, owner, false);
}

COptionsDlg::~COptionsDlg()
{
    if (CMainLoop* loop = CMainLoop::Current())
        loop->RemoveIdleHandler(this);
    // Close already saved the widths, so this covers a dialog that is destroyed without ever being
    // closed.
    if (!m_widthsSaved)
        SaveColumnWidths();
}

void COptionsDlg::SetOptions(const ConfigOptions& options)
{
    // setText fires textChanged, which marks the folder modified; the caller clears it afterwards
    // with ClearModified.
    m_folderEdit->setText(QString::fromStdString(options.m_downloadFolder.GetPath()));
    m_filterPage->SetOptions(options);
    m_miscPage->SetOptions(options);
}

void COptionsDlg::GetOptions(ConfigOptions& options) const
{
    // The path is cut to kMaxFolderLength characters; ApplySteps records the same truncated text
    // as recent.
    options.m_downloadFolder = m_folderEdit->text().left(kMaxFolderLength).toStdString();
    m_filterPage->GetOptions(options);
    m_miscPage->GetOptions(options);
}

void COptionsDlg::SetExtraOptions(const ExtraOptions& options) { m_sourcesPage->SetOptions(options); }

void COptionsDlg::GetExtraOptions(ExtraOptions& options) const { m_sourcesPage->GetOptions(options); }

bool COptionsDlg::IsExtraModified() const { return m_sourcesPage->IsModified(); }

void COptionsDlg::ClearModified()
{
    m_folderModified = false;
    m_filterPage->ClearModified();
    m_filterPage->TypesView()->ClearModified();
    m_miscPage->ClearModified();
    m_sourcesPage->ClearModified();
    UpdateApplyButton();
}

bool COptionsDlg::IsModified() const { return IsOptionsModified() || IsExtraModified(); }

bool COptionsDlg::IsOptionsModified() const
{
    return m_folderModified || m_filterPage->IsModified() || m_filterPage->TypesView()->IsModified() ||
           m_miscPage->IsModified();
}

// Once the control is focused, the exception is thrown on, so the caller still stops applying.
void COptionsDlg::Validate()
{
    try {
        m_filterPage->Validate();
    } catch (const CControlException& e) {
        // The page was perhaps hidden: focus and select again now that it shows.
        m_tabs->setCurrentWidget(m_filterPage);
        if (QWidget* control = e.Control()) {
            control->setFocus();
            if (auto* edit = qobject_cast<QLineEdit*>(control))
                edit->selectAll();
        }
        throw;
    }
}

// Runs on every idle pass. When the callback cannot take options now, the editing controls and OK
// are greyed and Cancel reads Close. The Apply state is refreshed even when there is no callback.
bool COptionsDlg::OnIdle()
{
    if (m_callback) {
        const bool enable = m_callback->CanApplyOptions();
        m_recentButton->setEnabled(enable);
        m_browseButton->setEnabled(enable);
        m_okButton->setEnabled(enable);
        m_cancelButton->setText(enable ? QStringLiteral("Cancel") : QStringLiteral("Close"));
        m_filterPage->EnableControls(enable);
        m_miscPage->EnableControls(enable);
        m_sourcesPage->EnableControls(enable);
    }
    UpdateApplyButton();
    return false;
}

void COptionsDlg::UpdateApplyButton() { m_applyButton->setEnabled(IsModified()); }

// Validation runs first, so input that fails it is neither added to the recent list nor applied.
// On an error the dialog stays open and its modified flags stay set.
bool COptionsDlg::ApplySteps()
{
    try {
        Validate();
        AddRecentDownloadFolder(m_folderEdit->text().left(kMaxFolderLength).toStdString(), m_settings);
        if (m_callback)
            m_callback->ApplyOptions();
        return true;
    } catch (const HELPERS::WException& e) {
        Prompts().ShowError(this, QString::fromStdString(e.what()), QStringLiteral("Error"));
        return false;
    }
}

// Only a successful apply clears the flags, and that turns Apply off again.
void COptionsDlg::OnApply()
{
    if (!ApplySteps())
        return;
    ClearModified();
}

void COptionsDlg::OnOK()
{
    // OnIdle may have greyed OK, so a click that arrives anyway does nothing.
    if (!m_okButton->isEnabled() || !ApplySteps())
        return;
    Close();
}

void COptionsDlg::OnCancel() { Close(); }

// The dialog is hidden, not deleted. The callback hears of the close only after the widths are
// saved and the window is gone.
void COptionsDlg::Close()
{
    SaveColumnWidths();
    hide();
    if (m_callback)
        m_callback->OnOptionsDlgClosed();
}

// The stored list is replaced with exactly two widths, which is the form the constructor accepts
// when it restores them.
void COptionsDlg::SaveColumnWidths()
{
    const COptionTypesView* view = m_filterPage->TypesView();
    m_settings.m_ftViewColWidths.clear();
    m_settings.m_ftViewColWidths.push_back(view->ColumnWidth(0));
    m_settings.m_ftViewColWidths.push_back(view->ColumnWidth(1));
    m_widthsSaved = true;
}

void COptionsDlg::SetFolder(const QString& folder)
{
    // This is set explicitly because textChanged does not fire when the chosen folder equals the
    // current text, and the choice must still count as a change.
    m_folderModified = true;
    m_folderEdit->setFocus();
    m_folderEdit->setText(folder);
    m_folderEdit->selectAll();
    UpdateApplyButton();
}

void COptionsDlg::OnChooseFolder()
{
    try {
        const QString chosen =
            Prompts().ChooseFolder(this, QStringLiteral("Select Download Folder"), m_folderEdit->text());
        // An empty result means nothing was chosen, and the folder stays as it is.
        if (!chosen.isEmpty())
            SetFolder(chosen);
    } catch (const HELPERS::WException& e) {
        Prompts().ShowError(this, QString::fromStdString(e.what()), QStringLiteral("Error"));
    }
}

// The menu is rebuilt each time it is about to show, so it reflects the current list and folder.
// When the list is empty it holds a single grey "None" entry.
void COptionsDlg::BuildRecentMenu()
{
    m_recentButton->ClearMenu();
    const auto& folders = m_settings.m_recentDownloadFolders;
    if (folders.empty()) {
        m_recentButton->AppendMenuItem(0, QStringLiteral("None"), CCoolButton::MIF_GRAYED);
        return;
    }
    const std::string current = m_folderEdit->text().toStdString();
    // At most kMaxRecentEntries folders are listed, however long the stored list is.
    const std::size_t count = std::min<std::size_t>(folders.size(), kMaxRecentEntries);
    for (std::size_t i = 0; i < count; ++i) {
        // The folder now in the edit is shown checked and grey, so it cannot be picked again.
        const int flags =
            folders[i] == current ? CCoolButton::MIF_CHECKED | CCoolButton::MIF_GRAYED : CCoolButton::MIF_ENABLED;
        // The bare path: no mnemonic may eat an "&" of a folder name.
        QString text = QString::fromStdString(folders[i]);
        // For example, "A&B" becomes "A&&B", which the menu displays as "A&B".
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        m_recentButton->AppendMenuItem(kFirstRecentCommand + static_cast<int>(i), text, flags);
    }
}

void COptionsDlg::OnRecentCommand(int id)
{
    // This undoes the id offset of BuildRecentMenu; for example, kFirstRecentCommand + 2 gives
    // index 2.
    const int index = id - kFirstRecentCommand;
    const auto& folders = m_settings.m_recentDownloadFolders;
    // The index is checked against both the menu limit and the current list size, because the list
    // may have shrunk since the menu was built. The "None" entry's id 0 also falls out here.
    if (index < 0 || index >= kMaxRecentEntries || index >= static_cast<int>(folders.size()))
        return;
    SetFolder(QString::fromStdString(folders[static_cast<std::size_t>(index)]));
}
