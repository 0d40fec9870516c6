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

    // Shows `title` with `info` below it and `buttons` in the order given; the first is the
    // default button. With no buttons the alert has one "OK" button. Returns the index of the
    // chosen button; closing the alert another way answers the last button (the one that
    // declines).
    virtual int run(const QString& title, const QString& info, const QList<Button>& buttons) = 0;
};
