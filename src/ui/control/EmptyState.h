#pragma once

#include <QWidget>

// What the window shows when there is nothing to show: no projects and no drives.
class EmptyState : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyState(QWidget* parent = nullptr);
};
