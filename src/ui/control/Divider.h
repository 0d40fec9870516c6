#pragma once

#include <QWidget>

// A thin horizontal line, starting `indent` pixels from the left.
class Divider : public QWidget
{
    Q_OBJECT
public:
    explicit Divider(int indent, QWidget* parent = nullptr);

    // Draws the line at the top of `widget` from `indent` to its right edge.
    static void paint(QWidget* widget, int indent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_indent;
};
