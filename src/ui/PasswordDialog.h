#pragma once

#include "network/PasswordPrompt.h"

#include <QObject>

class QDialog;

// Asks for a share's password in a small window of its own, one per request, without blocking
// the program: mounts of other drives go on while it is open. The password goes to the mount
// service and nowhere else; "remember" leaves it to the desktop keyring.
class PasswordDialog final : public QObject, public PasswordPrompt
{
    Q_OBJECT
public:
    using QObject::QObject;

    void askPassword(const NetworkShare& share, const QString& user, bool again,
                     Reply reply) override;

    // The windows asking now (for tests).
    QList<QDialog*> open() const;
};
