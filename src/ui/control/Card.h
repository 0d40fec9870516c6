#pragma once

#include <QWidget>

// The frame of every card in the control window: a rounded rectangle in the palette's base
// colour with a faint border, spanning the window's width.
class Card : public QWidget
{
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
