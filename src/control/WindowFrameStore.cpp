/*
 * Keeps window rectangles in one JSON object keyed by window name, rereading the file for every
 * lookup and save, so the path is the only state held in memory.
 */
#include "control/WindowFrameStore.h"

#include "control/ControlLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace
{
QJsonObject readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that does not parse yields an empty object, so a damaged file reads as holding no
    // frames and the next save replaces it.
    return QJsonDocument::fromJson(file.readAll()).object();
}
} // namespace

WindowFrameStore::WindowFrameStore(const QString& folder)
    : m_filePath(QDir(folder).filePath(QStringLiteral("windows.json")))
{
}

QString WindowFrameStore::defaultFolder()
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base =
        QDir::isAbsolutePath(state) ? state : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Berthline");
}

std::optional<QRect> WindowFrameStore::frame(const QString& name) const
{
    const QJsonObject saved = readAll(m_filePath).value(name).toObject();
    const QJsonValue x = saved.value(QStringLiteral("x"));
    const QJsonValue y = saved.value(QStringLiteral("y"));
    const QJsonValue width = saved.value(QStringLiteral("width"));
    const QJsonValue height = saved.value(QStringLiteral("height"));
    // An unknown name gives an empty object, whose undefined values also stop here instead of
    // becoming zeros.
    if (!x.isDouble() || !y.isDouble() || !width.isDouble() || !height.isDouble())
        return std::nullopt;
    const QRect frame(x.toInt(), y.toInt(), width.toInt(), height.toInt());
    // toInt() gives 0 for a number that is not whole, so a width of 640.5 is rejected here.
    if (frame.width() <= 0 || frame.height() <= 0)
        return std::nullopt;
    return frame;
}

bool WindowFrameStore::save(const QString& name, const QRect& frame)
{
    QJsonObject all = readAll(m_filePath);
    all.insert(name, QJsonObject{{QStringLiteral("x"), frame.x()},
                                 {QStringLiteral("y"), frame.y()},
                                 {QStringLiteral("width"), frame.width()},
                                 {QStringLiteral("height"), frame.height()}});
    // QSaveFile does not create folders; mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(m_filePath).path())) {
        qCWarning(lcControl) << "Cannot create" << QFileInfo(m_filePath).path();
        return false;
    }
    QSaveFile file(m_filePath);
    // commit() runs only after a successful write and reports delayed write errors; without it the
    // previous file stays untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(all).toJson()) < 0 ||
        !file.commit()) {
        qCWarning(lcControl) << "Cannot save the window frame in" << m_filePath << ":"
                             << file.errorString();
        return false;
    }
    return true;
}
