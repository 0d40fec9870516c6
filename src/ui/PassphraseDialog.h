#pragma once

#include "disks/PassphrasePrompt.h"

#include <QObject>

class QDialog;

// Asks for an encrypted drive's passphrase in a small window of its own, one per request,
// without blocking the program: other drives go on mounting while it is open. What is typed is
// never shown; it goes to the disk service (and to the keyring when "remember" is ticked) and
// nowhere else.
class PassphraseDialog final : public QObject, public PassphrasePrompt
{
    Q_OBJECT
public:
    using QObject::QObject;

    void askPassphrase(const PassphraseRequest& request, Reply reply) override;
    void withdraw(const QString& driveID) override;

    // The windows asking now (for tests).
    QList<QDialog*> open() const;
};
