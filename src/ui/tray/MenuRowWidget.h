#pragma once

#include "menu/MenuItem.h"

#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QPainter;

// One project or drive row of the status menu, hosted by a QWidgetAction: a mark, the title, a
// dim detail aligned right and pills that act without closing the menu. It draws what its owner
// sets and turns a mouse-up into a pill action or a row click; it knows no drives or projects.
class MenuRowWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit MenuRowWidget(qreal width, QWidget* parent = nullptr);

    // Title, detail, mark, enabled state, indent and pills; the rest of the item is not used.
    void setRow(const MenuItem& row);
    const MenuItem& row() const { return m_row; }
    // Shows a modifier alternate in the row's place (its title and dim second part), or the row
    // again with none. The row keeps its size and its place in the menu, so the swap changes
    // only what it shows, and a row under the pointer stays highlighted.
    void showAlternate(const std::optional<MenuItem>& alternate);
    // What the row shows and a click acts on: the alternate while one is shown, else the row.
    const MenuItem& shown() const { return m_alternate ? *m_alternate : m_row; }
    // The menu entry hosting the row: the row is drawn highlighted while it is the menu's
    // active entry.
    void setAction(QAction* action) { m_action = action; }

    // A click on the row outside any pill (only while the row is enabled).
    std::function<void()> onClick;
    // A click on an enabled pill, with the pill's index.
    std::function<void(int pill)> onPill;

    // Pill rectangles of the last drawing (none before the first), for the tests.
    const QList<QRectF>& pillRects() const { return m_pillRects; }
    int hoveredPill() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static QFont titleFont(const QFont& menuFont) { return menuFont; }
    static QFont detailFont(const QFont& menuFont);
    static QFont buttonFont(const QFont& menuFont);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool highlighted() const;
    void setHovered(int pill);
    void paintAlternate(QPainter& painter, bool lit);

    qreal m_width;
    MenuItem m_row;
    std::optional<MenuItem> m_alternate;
    QAction* m_action = nullptr;
    QList<QRectF> m_pillRects;
    int m_hovered = -1;
    bool m_pressed = false; // a left press began on this row
};
