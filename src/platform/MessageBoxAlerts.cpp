#include "platform/MessageBoxAlerts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

int MessageBoxAlerts::run(const QString& title, const QString& info, const QList<Button>& buttons)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QApplication::applicationDisplayName());
    // Alerts carry names from outside (volume labels, share names): a label like "A<br>B" or
    // "<img src=...>" must show as the characters it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    box.setInformativeText(info);
    // The format above covers the main text only; the informative text has a label of its own,
    // which QMessageBox names but offers no setter for.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);

    QList<QPushButton*> added;
    for (const Button& button : buttons) {
        // The role decides where the style places a button and how it draws it; a non-destructive
        // first button accepts, the others decline.
        const QMessageBox::ButtonRole role = button.destructive ? QMessageBox::DestructiveRole
                                             : added.isEmpty()  ? QMessageBox::AcceptRole
                                                                : QMessageBox::RejectRole;
        // A destructive answer is reached by a click or by its own key (Alt and its first
        // letter), never by Return.
        QString text = button.title;
        if (button.destructive && !text.contains(u'&'))
            text.prepend(u'&');
        added.append(box.addButton(text, role));
    }
    if (added.isEmpty())
        added.append(box.addButton(QMessageBox::Ok));
    box.setDefaultButton(added.at(buttons.isEmpty() ? 0 : defaultButton(buttons)));
    box.setEscapeButton(added.last());

    box.show();
    box.raise();
    box.activateWindow();
    box.exec();

    const int index = int(added.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    return index < 0 ? int(added.size()) - 1 : index;
}
