#pragma once

#include <QString>

// User notifications: a title and a body, shown by the desktop now. Posting never blocks and
// never fails the caller; a notification that cannot be shown is dropped.
class Notifier
{
public:
    virtual ~Notifier() = default;
    virtual void notify(const QString& title, const QString& body) = 0;
};
