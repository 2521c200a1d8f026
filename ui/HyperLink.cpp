/*
 * Shows an underlined text label, or an SVG picture, that opens its target on a left click or on
 * Return, Enter or Space. The link and visited colours are read from the registry store at
 * construction, parsed by ParseColor, with fixed defaults when that fails. Open hands the target
 * either to an injected opener, called at once, or, when none is set, to a CShellOpener whose
 * callback marks the link visited on success. MarkVisited recolours the label through ApplyColor.
 * paintEvent adds a focus frame while the label has focus.
 */
#include "ui/HyperLink.h"

#include "helpers/Registry.h"
#include "ui/ShellOpener.h"
#include "ui/SvgPicture.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <algorithm>
#include <cctype>
#include <vector>

const QColor CHyperLink::kDefaultLinkColor(0, 0, 255);
const QColor CHyperLink::kDefaultVisitedColor(128, 0, 128);

namespace {

// Reads one colour value for the current user under kColorsKey. A value that ParseColor rejects
// gives the fallback, and so does any exception from the read.
QColor RegistryColor(const char* valueName, const QColor& fallback)
{
    try {
        HELPERS::registry_string value(std::string(CHyperLink::kColorsKey) + "\\" + valueName,
                                       HELPERS::HKEY_CURRENT_USER);
        return CHyperLink::ParseColor(value.get_value(), fallback);
    } catch (...) {
        // An unreadable store keeps the browser's usual colours.
        return fallback;
    }
}

} // namespace

CHyperLink::CHyperLink(const QString& text, QWidget* parent)
    : QLabel(text, parent), m_linkColor(RegistryColor(kLinkColorValue, kDefaultLinkColor)),
      m_visitedColor(RegistryColor(kVisitedColorValue, kDefaultVisitedColor))
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    // Only the text itself is the link.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ApplyColor();
    // xdg-open runs on its own, so the window never waits for the browser to start.
    m_shell = new CShellOpener(this);
}

// Accepts exactly three comma-separated fields, each of one to three decimal digits after trimming
// and no more than 255. For example " 12, 0,255" gives (12,0,255), while "1,2", "256,0,0" and
// "-1,0,0" give the fallback. The three-digit limit keeps stoi within range.
QColor CHyperLink::ParseColor(const std::string& text, const QColor& fallback)
{
    std::vector<std::string> parts;
    boost::algorithm::split(parts, text, [](char c) { return c == ','; });
    if (parts.size() != 3)
        return fallback;
    int rgb[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        std::string part = boost::algorithm::trim_copy(parts[i]);
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
            return fallback;
        rgb[i] = std::stoi(part);
        if (rgb[i] > 255)
            return fallback;
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

void CHyperLink::SetPicture(const QString& path, const QSize& size)
{
    // Replaces any earlier picture. Clearing the text and fixing the widget to the picture's size
    // makes sizeHint report that size.
    delete m_picture;
    m_picture = new CSvgPicture(path, size, this);
    // The link itself takes the clicks.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Text inside the picture must not take on the link's underline.
    QFont plain = font();
    plain.setUnderline(false);
    m_picture->setFont(plain);
    m_picture->move(0, 0);
    setText(QString());
    setFixedSize(size);
}

QColor CHyperLink::CurrentColor() const { return m_visited ? m_visitedColor : m_linkColor; }

bool CHyperLink::Open()
{
    // The shell opener reports later, so Open returns true before it is known whether the target
    // opened. The link turns visited only when the callback's reason is empty.
    if (!m_opener) {
        // The opener reports from the event loop, and never after this label is gone.
        m_shell->Open(m_target, [this](const std::string& reason) {
            if (reason.empty())
                MarkVisited();
        });
        return true;
    }
    // An injected opener that throws leaves the link unvisited and makes Open return false.
    try {
        m_opener(m_target);
    } catch (...) {
        return false;
    }
    MarkVisited();
    return true;
}

// True while the shell opener reports any open still running.
bool CHyperLink::IsOpening() const { return m_shell->Running() > 0; }

void CHyperLink::MarkVisited()
{
    m_visited = true;
    ApplyColor();
}

void CHyperLink::ApplyColor()
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, CurrentColor());
    setPalette(colours);
    update();
}

QSize CHyperLink::sizeHint() const
{
    if (m_picture)
        return m_picture->size();
    // Room for the focus frame around the text.
    return QLabel::sizeHint() + QSize(4, 2);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release inside the label opens the link, so moving off it before releasing cancels
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        Open();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void CHyperLink::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        Open();
        return;
    default: QLabel::keyPressEvent(event);
    }
}

void CHyperLink::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
