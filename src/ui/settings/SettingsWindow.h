#pragma once

#include <QWidget>

// The settings window: for now what it will hold. Created on first show, kept for the life of
// the program; closing it hides it.
class SettingsWindow final : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);
};
