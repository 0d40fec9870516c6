/*
 * Builds a separate window for each request and returns before the user has typed anything; the
 * answer goes out later, from the handler of the window's finished signal. No list of open windows
 * is kept: each carries the properties "prompt" and "answered", by which open() picks this
 * object's waiting windows out of the application's top-level widgets.
 */
#include "ui/PasswordDialog.h"

#include "network/ShareAddress.h"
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

void PasswordDialog::askPassword(const NetworkShare& share, const QString& user, bool again,
                                 Reply reply)
{
    auto* dialog = new QDialog;
    // The dialog has no parent, so closing must free it. Qt defers that deletion, which keeps the
    // fields readable in the finished handler.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("passwordDialog"));
    const QString name = DisplayName::oneLine(share.name);
    dialog->setWindowTitle(QStringLiteral("Connect to %1").arg(name));
    dialog->setMinimumWidth(380);

    auto* layout = new QVBoxLayout(dialog);
    const std::optional<QUrl> url = ShareAddress::parsed(share.url);
    // An address that does not parse leaves this empty, and the heading then names the share
    // instead.
    const QString server = url ? ShareAddress::typedHost(share.url, *url) : QString();
    auto* heading =
        new QLabel(again ? QStringLiteral("The password was not accepted. Try again.")
                         : QStringLiteral("Enter your name and password for %1.")
                               .arg(server.isEmpty() ? name : DisplayName::oneLine(server)),
                   dialog);
    // Without this, QLabel could take markup in a share or server name for rich text.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    auto* form = new QFormLayout;
    auto* userField = new QLineEdit(user, dialog);
    userField->setObjectName(QStringLiteral("user"));
    auto* passwordField = new QLineEdit(dialog);
    passwordField->setObjectName(QStringLiteral("password"));
    passwordField->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("User name:"), userField);
    form->addRow(QStringLiteral("Password:"), passwordField);
    layout->addLayout(form);
    auto* remember = new QCheckBox(QStringLiteral("Remember this password in my keyring"), dialog);
    remember->setObjectName(QStringLiteral("remember"));
    layout->addWidget(remember);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    buttons->addButton(QStringLiteral("Connect"), QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    (user.isEmpty() ? userField : passwordField)->setFocus();

    // Exactly one reply: Connect gives what was typed; Cancel, Escape or closing gives none.
    connect(dialog, &QDialog::finished, dialog,
            [dialog, userField, passwordField, remember, reply = std::move(reply)](int result) {
                // Stays empty for every result but Accepted, so the receiver can tell a cancelled
                // request from an empty password.
                std::optional<Credentials> credentials;
                if (result == QDialog::Accepted)
                    credentials = Credentials{userField->text(), passwordField->text(),
                                              remember->isChecked()};
                // The text has been copied into the credentials by now; the field need not hold it
                // until the dialog is deleted.
                passwordField->clear();
                // Set before the reply runs: the closed dialog remains a top-level widget until
                // its deferred deletion, and open() must already pass over it if the reply leads
                // there.
                dialog->setProperty("answered", true);
                reply(credentials);
            });
    // Stored as a QObject pointer, the type open() reads back to compare with its own object.
    dialog->setProperty("prompt", QVariant::fromValue(static_cast<QObject*>(this)));
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QList<QDialog*> PasswordDialog::open() const
{
    QList<QDialog*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget);
            dialog && dialog->objectName() == QLatin1StringView("passwordDialog") &&
            dialog->property("prompt").value<QObject*>() == this &&
            !dialog->property("answered").toBool())
            dialogs.append(dialog);
    return dialogs;
}

#include "moc_PasswordDialog.cpp"
