#pragma once

#include "model/Drive.h"

#include <QList>
#include <QString>
#include <QStringList>

// Drive names as alerts and notifications show them. Every name goes through here: labels are
// outside input, and a line feed in one must not add a line to the text nor a tab push the rest
// aside.
namespace DriveNames
{
QString shown(const QString& name);
QStringList shown(const QStringList& names);
// "Rushes, Cards, Grade", each shown as above.
QString namesOf(const QList<Drive>& drives);
} // namespace DriveNames
