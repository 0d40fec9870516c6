#pragma once

#include <QLabel>

// A short word on a capsule, beside a drive's label ("Avid on").
class Badge : public QLabel
{
    Q_OBJECT
public:
    explicit Badge(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
