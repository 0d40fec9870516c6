#include "platform/MessageBoxAlerts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

int MessageBoxAlerts::run(const QString& title, const QString& info, const QList<Button>& buttons)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(title);
    box.setInformativeText(info);
    box.setWindowModality(Qt::ApplicationModal);

    QList<QPushButton*> added;
    for (const Button& button : buttons) {
        // The role decides where the style places a button and how it draws it; a non-destructive
        // first button accepts, the others decline.
        const QMessageBox::ButtonRole role = button.destructive ? QMessageBox::DestructiveRole
                                             : added.isEmpty()  ? QMessageBox::AcceptRole
                                                                : QMessageBox::RejectRole;
        added.append(box.addButton(button.title, role));
    }
    if (added.isEmpty())
        added.append(box.addButton(QMessageBox::Ok));
    box.setDefaultButton(added.first());
    box.setEscapeButton(added.last());

    box.show();
    box.raise();
    box.activateWindow();
    box.exec();

    const int index = int(added.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    return index < 0 ? int(added.size()) - 1 : index;
}
