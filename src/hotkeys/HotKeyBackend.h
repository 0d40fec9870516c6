#pragma once

#include "config/HotKeyCombo.h"

#include <QObject>

// A desktop's service for global shortcuts. Main thread only.
class HotKeyBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Registers one shortcut under `id`. False when it cannot be had (another program holds it,
    // the keyboard has no such key, it is registered already under another id); nothing of it
    // stays registered then.
    virtual bool registerKey(quint32 id, const HotKeyCombo& combo) = 0;
    // Drops every registration made through this object.
    virtual void unregisterAll() = 0;

Q_SIGNALS:
    // A registered shortcut was pressed.
    void pressed(quint32 id);
    // The display server refused the combination of `id` because another program holds it.
    // Sent from within registerKey(), which then returns false.
    void taken(quint32 id);
    // The desktop turned out to offer no global shortcuts after all; `reason` says why, as a
    // clause ("the desktop portal offers no GlobalShortcuts interface").
    void unavailable(const QString& reason);
};
