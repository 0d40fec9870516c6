/*
 * Paints one hosted menu row and turns mouse events over it into callbacks. setRow, showAlternate
 * and setHovered store state and ask for a repaint; paintEvent then measures the texts, gets the
 * layout from RowGeometry and keeps the pill rectangles in m_pillRects. The mouse handlers test
 * the pointer against those same rectangles, so a hit matches what was last drawn. While an
 * alternate is set, paintAlternate draws in place of the row, and m_row is kept for when the
 * alternate goes.
 */
#include "ui/tray/MenuRowWidget.h"

#include "menu/RowWidth.h"
#include "ui/tray/RowGeometry.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace
{

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

qreal textWidth(const QFont& font, const QString& text)
{
    // Measure with the font the text is drawn in: the layout sees only these widths.
    return QFontMetricsF(font).horizontalAdvance(text);
}

// Draws `text` vertically centred on `centreY`, starting at `x`.
void drawText(QPainter& painter, const QFont& font, const QColor& color, qreal x, qreal centreY,
              const QString& text)
{
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    // QPainter takes the baseline, not the top: with centreY 11, height 16 and ascent 12 the text
    // box starts at 3 and the baseline is at 15.
    painter.drawText(QPointF(x, centreY - metrics.height() / 2 + metrics.ascent()), text);
}

} // namespace

MenuRowWidget::MenuRowWidget(qreal width, QWidget* parent) : QWidget(parent), m_width(width)
{
    m_row.kind = MenuItem::Kind::driveRow;
    // Without tracking, Qt sends moves only while a button is held, and pills would not light up
    // under the pointer.
    setMouseTracking(true);
    // The menu keeps the keyboard: the modifier keys that swap the alternates go to it.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

QFont MenuRowWidget::detailFont(const QFont& menuFont)
{
    QFont font = menuFont;
    // A font sized in pixels reports a point size of -1, so the reduction is made in the unit the
    // font uses: 11 pt becomes 9 pt, 15 px becomes 13 px.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() - 2);
    else
        font.setPixelSize(font.pixelSize() - 2);
    return font;
}

QFont MenuRowWidget::buttonFont(const QFont& menuFont)
{
    QFont font = menuFont;
    // Replaces the menu font's size, in points or pixels: pills have a fixed height, so their
    // labels must not grow with the menu font.
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

void MenuRowWidget::setRow(const MenuItem& row)
{
    m_row = row;
    update();
}

void MenuRowWidget::showAlternate(const std::optional<MenuItem>& alternate)
{
    // StatusMenu calls this for its rows on every refresh, mostly with nothing new; going on would
    // drop the hovered pill and the rectangles each time.
    if (alternate == m_alternate)
        return;
    m_alternate = alternate;
    // An alternate has no pills: none is hovered, and none is hit until the next drawing.
    m_hovered = -1;
    m_pillRects.clear();
    update();
}

QSize MenuRowWidget::sizeHint() const
{
    // Rounded up so that a fractional width loses nothing: 240.2 asks for 241.
    return QSize(qCeil(m_width), int(RowGeometry::height));
}

bool MenuRowWidget::highlighted() const
{
    const auto* menu = qobject_cast<const QMenu*>(parentWidget());
    // Needs the hosting menu as the direct parent; without one, or before setAction, the row is
    // never lit. shown() makes a disabled alternate stay unlit even over an enabled row.
    return shown().enabled && m_action && menu && menu->activeAction() == m_action;
}

void MenuRowWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = this->palette();
    const bool lit = highlighted();
    const qreal h = height();
    if (lit) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.color(QPalette::Active, QPalette::Highlight));
        painter.drawRoundedRect(QRectF(rect()).adjusted(RowGeometry::highlightInset, 0,
                                                        -RowGeometry::highlightInset, 0),
                                RowGeometry::highlightRadius, RowGeometry::highlightRadius);
    }
    if (m_alternate) {
        paintAlternate(painter, lit);
        return;
    }
    const QColor selected = palette.color(QPalette::Active, QPalette::HighlightedText);
    const QColor label = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor secondary = palette.color(QPalette::Active, QPalette::PlaceholderText);
    const QColor disabled = palette.color(QPalette::Disabled, QPalette::WindowText);
    const QColor titleColor = lit ? selected : m_row.enabled ? label : disabled;
    // The warning colour of the control window's low-space bar, for a row in trouble.
    const QColor warning = QColor(0xe6, 0x61, 0x00);
    // The first match wins: the highlight hides the warning colour, and a disabled row stays grey
    // even with a warning set.
    const QColor detailColor = lit              ? withAlpha(selected, 0.75)
                               : !m_row.enabled ? disabled
                               : m_row.warning  ? warning
                                                : secondary;

    const QFont title = titleFont(font());
    const QFont detail = detailFont(font());
    const QFont button = buttonFont(font());
    QList<qreal> labels;
    for (const MenuItem::Pill& pill : m_row.pills)
        labels.append(textWidth(button, pill.title));
    // The labels go in pill order, so layout.pills[i] belongs to m_row.pills[i] in the loop below.
    const RowGeometry::Layout layout =
        RowGeometry::layout(width(), h, m_row.indent, textWidth(title, m_row.title),
                            textWidth(detail, m_row.detail), labels);

    if (m_row.mark != MenuItem::Mark::none) {
        QFont markFont = font();
        markFont.setPixelSize(12);
        markFont.setBold(true);
        drawText(painter, markFont, titleColor, layout.markX, h / 2, markGlyph(m_row.mark));
    }
    drawText(painter, title, titleColor, layout.titleX, h / 2, m_row.title);

    const QColor base = lit ? selected : label;
    for (qsizetype i = 0; i < m_row.pills.size(); ++i) {
        const MenuItem::Pill& pill = m_row.pills[i];
        const QRectF& r = layout.pills[i];
        // A disabled pill gives no hover feedback, although m_hovered may hold its index.
        const bool hovered = pill.enabled && m_hovered == i;
        QColor fill;
        QColor text = base;
        if (!pill.enabled) {
            text = lit ? withAlpha(selected, 0.4) : disabled;
            fill = withAlpha(lit ? selected : disabled, 0.06);
        } else {
            fill = withAlpha(base, hovered ? 0.22 : 0.12);
        }
        QPainterPath path;
        path.addRoundedRect(r, RowGeometry::pillRadius, RowGeometry::pillRadius);
        painter.fillPath(path, fill);
        drawText(painter, button, text, r.left() + RowGeometry::pillLabelX, r.center().y(),
                 pill.title);
    }
    // From here on the pointer is tested against this drawing.
    m_pillRects = layout.pills;

    if (!m_row.detail.isEmpty())
        drawText(painter, detail, detailColor, layout.detailX, h / 2, m_row.detail);
}

void MenuRowWidget::paintAlternate(QPainter& painter, bool lit)
{
    const QPalette& palette = this->palette();
    const QColor selected = palette.color(QPalette::Active, QPalette::HighlightedText);
    const QColor titleColor = lit ? selected
                              : m_alternate->enabled
                                  ? palette.color(QPalette::Active, QPalette::WindowText)
                                  : palette.color(QPalette::Disabled, QPalette::WindowText);
    const QColor secondColor = lit ? withAlpha(selected, 0.75)
                                   : palette.color(QPalette::Active, QPalette::PlaceholderText);
    const QFont title = titleFont(font());
    // Unlike a row's detail, the second part is not aligned right but follows the title: with x at
    // 24 and a title 80 wide it starts at 104, and twoPartSpacing at its front makes the gap.
    const qreal x = m_alternate->indent + RowWidth::titleX;
    drawText(painter, title, titleColor, x, height() / 2.0, m_alternate->title);
    if (!m_alternate->detail.isEmpty())
        drawText(painter, detailFont(font()), secondColor, x + textWidth(title, m_alternate->title),
                 height() / 2.0, RowWidth::twoPartSpacing + m_alternate->detail);
}

void MenuRowWidget::setHovered(int pill)
{
    m_hovered = pill;
    update();
}

void MenuRowWidget::mouseMoveEvent(QMouseEvent* event)
{
    // The menu does not follow the pointer over a hosted widget by itself.
    if (auto* menu = qobject_cast<QMenu*>(parentWidget());
        menu && m_action && menu->activeAction() != m_action)
        menu->setActiveAction(m_action);
    // Off every pill this is -1, which clears the hover.
    setHovered(RowGeometry::pillAt(m_pillRects, event->position()));
    event->accept();
}

void MenuRowWidget::leaveEvent(QEvent*)
{
    setHovered(-1);
    // Leaving drops the press, so a release that comes after it is no click.
    m_pressed = false;
}

void MenuRowWidget::mousePressEvent(QMouseEvent* event)
{
    // Taken here so that the menu does not treat it as a press outside its entries.
    event->accept();
    // Another button's press clears it: left down, right down, left up is no click.
    m_pressed = event->button() == Qt::LeftButton;
}

void MenuRowWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Accepted whatever it hits: the menu stays open after a click on a row.
    event->accept();
    // Only a whole click counts: the menu opens at the pointer on the tray icon's press, and
    // the release of that press must not switch whatever row lies under the pointer.
    const bool pressed = std::exchange(m_pressed, false);
    if (event->button() != Qt::LeftButton || !pressed)
        return;
    QList<bool> enabled;
    for (const MenuItem::Pill& pill : shown().pills)
        enabled.append(pill.enabled);
    // Both lists must describe what is shown: an alternate has no rectangles, so a click on it can
    // only be a row click, subject to its own enabled state.
    const RowGeometry::Click click =
        RowGeometry::click(m_pillRects, enabled, shown().enabled, event->position());
    // StatusMenu's callbacks queue their command, so a menu rebuild that follows from it, which
    // deletes this row, does not happen inside this handler.
    if (click.target == RowGeometry::Click::Target::pill && onPill)
        onPill(click.pill);
    else if (click.target == RowGeometry::Click::Target::row && onClick)
        onClick();
}

#include "moc_MenuRowWidget.cpp"
