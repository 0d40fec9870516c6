#pragma once

#include <QString>

// What a start at login says on a desktop that shows no tray (GNOME without its AppIndicator
// extension): there the icon never appears and a login start opens no window, so without a word
// the program would run unseen. It says once where Berthline is, and never again: that it has
// been said is kept as a file in the state folder.
class NoTrayNotice
{
public:
    explicit NoTrayNotice(const QString& stateFolder);

    // True the first time only (also when the mark could not be written: better said again at
    // the next login than never).
    bool takeFirst();

    static QString title();
    static QString body();

private:
    QString m_markPath;
};
