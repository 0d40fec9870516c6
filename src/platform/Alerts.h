#pragma once

#include <QList>
#include <QString>

// Modal questions and messages. `run` blocks until the user has answered (a nested event loop in
// the application), so the step after an alert always sees the answer. Main thread only.
class Alerts
{
public:
    struct Button {
        QString title;
        bool destructive = false; // drawn as the action that can lose data
    };

    virtual ~Alerts() = default;

    // Shows `title` with `info` below it and `buttons` in the order given; defaultButton()
    // answers Return. With no buttons the alert has one "OK" button. Returns the index of the
    // chosen button; closing the alert another way answers the last button (the one that
    // declines).
    virtual int run(const QString& title, const QString& info, const QList<Button>& buttons) = 0;

    // The button that Return presses: the first one, unless it erases, forces or powers down,
    // which must never happen by a key pressed for something else; then the first that does
    // not, else the last (the one that declines).
    static qsizetype defaultButton(const QList<Button>& buttons)
    {
        for (qsizetype i = 0; i < buttons.size(); ++i)
            if (!buttons[i].destructive)
                return i;
        return buttons.isEmpty() ? 0 : buttons.size() - 1;
    }
};
