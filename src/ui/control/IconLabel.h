#pragma once

#include <QLabel>

// A themed icon painted in one colour, redrawn only when icon or colour change.
class IconLabel : public QLabel
{
    Q_OBJECT
public:
    // `size`: the icon's size; the label is `width` wide, the icon centred in it.
    IconLabel(int size, int width, QWidget* parent = nullptr);

    QString iconName() const { return m_name; }
    void setIcon(const QString& name, const QColor& color);

private:
    int m_size;
    QString m_name;
    QColor m_color;
};
