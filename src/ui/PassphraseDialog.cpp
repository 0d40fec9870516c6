/*
 * Asks for a passphrase in a non-modal window and passes the outcome to the request's reply
 * callback. askPassphrase() builds the window and returns at once; the reply comes later, from the
 * dialog's finished signal. No list of windows is kept: each carries its prompt, drive id and
 * answered state as dynamic properties, which open() reads back from the application's top-level
 * widgets and withdraw() uses to pick the ones to reject.
 */
#include "ui/PassphraseDialog.h"

#include "platform/ByteCount.h"
#include "platform/DisplayName.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

void PassphraseDialog::askPassphrase(const PassphraseRequest& request, Reply reply)
{
    auto* dialog = new QDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("passphraseDialog"));
    const QString name = DisplayName::oneLine(request.name);
    dialog->setWindowTitle(QStringLiteral("Unlock %1").arg(name));
    dialog->setMinimumWidth(400);

    auto* layout = new QVBoxLayout(dialog);
    // Both values go through one arg() call, so they are substituted in a single pass: a name such
    // as "A%2" stays as it is instead of taking in the size.
    auto* heading = new QLabel(
        QStringLiteral("\u201c%1\u201d (%2) is encrypted. Enter its passphrase to unlock it.")
            .arg(name, ByteCount::text(request.size)),
        dialog);
    heading->setObjectName(QStringLiteral("heading"));
    // QLabel's default would guess the format, and a name that looks like HTML would be drawn as
    // markup.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    if (!request.error.isEmpty()) {
        auto* error = new QLabel(DisplayName::oneLine(request.error), dialog);
        error->setObjectName(QStringLiteral("error"));
        error->setTextFormat(Qt::PlainText);
        error->setWordWrap(true);
        QPalette palette = error->palette();
        palette.setColor(QPalette::WindowText, QColor(0xc0, 0x1c, 0x28));
        error->setPalette(palette);
        layout->addWidget(error);
    }

    auto* form = new QFormLayout;
    auto* passphraseField = new QLineEdit(dialog);
    passphraseField->setObjectName(QStringLiteral("passphrase"));
    passphraseField->setEchoMode(QLineEdit::Password);
    // Kept out of the input method's history and prediction.
    passphraseField->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                         Qt::ImhNoPredictiveText);
    form->addRow(QStringLiteral("Passphrase:"), passphraseField);
    layout->addLayout(form);
    auto* remember = new QCheckBox(QStringLiteral("Remember in the keyring"), dialog);
    remember->setObjectName(QStringLiteral("remember"));
    layout->addWidget(remember);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    QPushButton* unlock =
        buttons->addButton(QStringLiteral("Unlock"), QDialogButtonBox::AcceptRole);
    unlock->setObjectName(QStringLiteral("unlock"));
    unlock->setDefault(true);
    // textChanged does not fire for the initial empty text, so the button has to start disabled.
    unlock->setEnabled(false);
    layout->addWidget(buttons);
    connect(passphraseField, &QLineEdit::textChanged, unlock,
            [unlock](const QString& text) { unlock->setEnabled(!text.isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    passphraseField->setFocus();

    // Exactly one reply: Unlock gives what was typed; Cancel, Escape or closing gives none.
    connect(dialog, &QDialog::finished, dialog,
            [dialog, passphraseField, remember, reply = std::move(reply)](int result) {
                std::optional<PassphraseAnswer> answer;
                // Accepting with an empty field counts as no answer, the same as Cancel.
                if (result == QDialog::Accepted && !passphraseField->text().isEmpty())
                    answer = PassphraseAnswer{passphraseField->text(), remember->isChecked()};
                passphraseField->clear();
                // Set before the reply runs: the closed dialog is deleted only later, and until
                // then open() would still find it. Were the reply to lead to withdraw(), a second
                // reject() would emit finished again and reply twice.
                dialog->setProperty("answered", true);
                reply(answer);
            });
    dialog->setProperty("prompt", QVariant::fromValue(static_cast<QObject*>(this)));
    dialog->setProperty("driveID", request.driveID);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void PassphraseDialog::withdraw(const QString& driveID)
{
    // Rejecting emits finished, so the asker gets an empty reply for each window still open for
    // this drive.
    for (QDialog* dialog : open())
        if (dialog->property("driveID").toString() == driveID)
            dialog->reject();
}

QList<QDialog*> PassphraseDialog::open() const
{
    QList<QDialog*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget);
            dialog && dialog->objectName() == QLatin1StringView("passphraseDialog") &&
            dialog->property("prompt").value<QObject*>() == this &&
            !dialog->property("answered").toBool())
            dialogs.append(dialog);
    return dialogs;
}

#include "moc_PassphraseDialog.cpp"
