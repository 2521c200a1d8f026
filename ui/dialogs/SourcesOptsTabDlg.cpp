/*
 * Builds the Sources page: four check boxes in one group, each with a tooltip and a grey wrapped
 * note beneath it, plus a label naming the links that are always read. SetOptions and GetOptions
 * copy the four flags between the boxes and an ExtraOptions. Any toggle sets the modified flag and
 * emits modifiedChanged, and the flag stays set until ClearModified.
 */
#include "ui/dialogs/SourcesOptsTabDlg.h"

#include "config/ExtraOptions.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Adds the box and then its note to the layout, so each note sits directly under its own box; the
// same detail text serves as both tooltip and note.
QCheckBox* NewSourceBox(const QString& text, const QString& detail, QWidget* parent, QVBoxLayout* layout)
{
    auto* box = new QCheckBox(text, parent);
    box->setToolTip(detail);
    auto* note = new QLabel(detail, parent);
    note->setWordWrap(true);
    // The indent is the check mark's width plus the gap after it, so the note lines up with the
    // box's label text rather than with the check mark.
    note->setIndent(box->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                    box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing));
    note->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(box);
    layout->addWidget(note);
    return box;
}

} // namespace

CSourcesOptsTabDlg::CSourcesOptsTabDlg(QWidget* parent) : QWidget(parent)
{
    auto* group = new QGroupBox(QStringLiteral("Also Read Links From"), this);
    auto* groupLayout = new QVBoxLayout(group);
    m_srcset = NewSourceBox(QStringLiteral("Responsive &images"),
                            QStringLiteral("Every size listed in srcset, on img and on the sources of a picture."),
                            group, groupLayout);
    m_lazy = NewSourceBox(QStringLiteral("&Lazy-loaded images and media"),
                          QStringLiteral("The real address behind a placeholder: data-src, data-srcset, "
                                         "data-original, data-lazy-src."),
                          group, groupLayout);
    m_media = NewSourceBox(QStringLiteral("&Video and audio"),
                           QStringLiteral("The src of video, audio and their sources, and the poster of a video."),
                           group, groupLayout);
    m_css = NewSourceBox(QStringLiteral("CSS &background images"),
                         QStringLiteral("background and background-image in style attributes and style elements; "
                                        "style sheets in files of their own are not fetched."),
                         group, groupLayout);

    auto* always =
        new QLabel(QStringLiteral("Picture sources (img src) and hyperlinks (a href) are always read."), this);
    always->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(always);
    layout->addStretch(1);

    // toggled fires on user clicks and also on programmatic setChecked calls that change the
    // state.
    for (QCheckBox* box : {m_srcset, m_lazy, m_media, m_css})
        connect(box, &QCheckBox::toggled, this, &CSourcesOptsTabDlg::SetModified);
}

// setChecked emits toggled only when the state changes, so loading values that differ from the
// boxes marks the page modified. Call ClearModified afterwards if the flag should reflect only
// user edits.
void CSourcesOptsTabDlg::SetOptions(const ExtraOptions& options)
{
    m_srcset->setChecked(options.m_bSrcset);
    m_lazy->setChecked(options.m_bLazy);
    m_media->setChecked(options.m_bMedia);
    m_css->setChecked(options.m_bCss);
}

void CSourcesOptsTabDlg::GetOptions(ExtraOptions& options) const
{
    options.m_bSrcset = m_srcset->isChecked();
    options.m_bLazy = m_lazy->isChecked();
    options.m_bMedia = m_media->isChecked();
    options.m_bCss = m_css->isChecked();
}

// Only the check boxes are disabled; the notes and the group stay as they are.
void CSourcesOptsTabDlg::EnableControls(bool enable)
{
    for (QCheckBox* box : {m_srcset, m_lazy, m_media, m_css})
        box->setEnabled(enable);
}

// Emits on every toggle, even when the flag was already set.
void CSourcesOptsTabDlg::SetModified()
{
    m_modified = true;
    emit modifiedChanged();
}
