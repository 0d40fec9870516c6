/*
 * Limits a notice to one showing across runs: the mere existence of a file is the mark, and
 * takeFirst() both tests and sets it.
 */
#include "app/NoTrayNotice.h"

#include "app/AppLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

NoTrayNotice::NoTrayNotice(const QString& stateFolder)
    : m_markPath(QDir(stateFolder).filePath(QStringLiteral("no-tray-notice-shown")))
{
}

bool NoTrayNotice::takeFirst()
{
    if (QFileInfo::exists(m_markPath))
        return false;
    // The folder is made first because opening a file does not create its parents. Opening for
    // writing is enough to create the mark; its content is not used.
    QFile mark(m_markPath);
    if (!QDir().mkpath(QFileInfo(m_markPath).path()) || !mark.open(QIODevice::WriteOnly))
        qCWarning(lcApp).noquote()
            << "Could not note that the no-tray notice was shown:" << m_markPath
            << mark.errorString();
    return true;
}

QString NoTrayNotice::title()
{
    return QStringLiteral("Berthline is running");
}

QString NoTrayNotice::body()
{
    return QStringLiteral("This desktop shows no tray icons, so Berthline has none. Open "
                          "Berthline from the application launcher to see your projects and "
                          "drives.");
}
