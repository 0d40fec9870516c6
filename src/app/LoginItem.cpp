/*
 * Turns launch at login on and off by writing or deleting one autostart file. That file is the
 * only state, so each query reads the disk again. enable() checks the path, builds the text
 * through entryText() and execArgument(), and puts the file in place as a whole. isEnabled() and
 * disable() use the same entryPath(), so a changed XDG_CONFIG_HOME moves all three together.
 */
#include "app/LoginItem.h"

#include "AutostartTemplate.h"
#include "app/AppId.h"
#include "app/AppLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace
{

QString configHome()
{
    // XDG base directories must be absolute: a relative value is ignored.
    const QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        return QDir::homePath() + QStringLiteral("/.config");
    return base;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

namespace LoginItem
{

QString entryPath()
{
    return configHome() + QStringLiteral("/autostart/") + AppId::name() +
           QStringLiteral(".desktop");
}

// Looks for Hidden=true in the main group only; the same key under another group header does not
// count. A file that cannot be opened reads as off, whatever the cause.
bool isEnabled()
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // Blanks around the key and value are trimmed, so "Hidden = true" counts, but case
        // matters: "Hidden=True" leaves the entry on.
        if (equals > 0 && line.left(equals).trimmed() == u"Hidden" &&
            line.mid(equals + 1).trimmed() == u"true")
            return false;
    }
    return true;
}

// Escapes in two passes, one for each time a reader will unescape. A dollar sign becomes \$ in the
// first pass and \\$ in the second; one backslash becomes two, then four.
QString execArgument(const QString& argument)
{
    QString quoted;
    for (const QChar c : argument) {
        switch (c.unicode()) {
        // Inside a quoted argument these four need a backslash.
        case u'"':
        case u'`':
        case u'$':
            quoted += u'\\';
            quoted += c;
            break;
        case u'\\':
            quoted += QStringLiteral("\\\\");
            break;
        // A lone "%" would be read as a field code.
        case u'%':
            quoted += QStringLiteral("%%");
            break;
        // These three pass unchanged because the second loop has an escape for each. Other control
        // characters have none, so they make the whole result empty.
        case u'\n':
        case u'\t':
        case u'\r':
            quoted += c;
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return {};
            quoted += c;
        }
    }
    // The Exec value is a string value first: its own escapes are undone before the quoting
    // rules apply, so every backslash is doubled and line breaks become escapes.
    QString value;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case u'\\':
            value += QStringLiteral("\\\\");
            break;
        case u'\n':
            value += QStringLiteral("\\n");
            break;
        case u'\t':
            value += QStringLiteral("\\t");
            break;
        case u'\r':
            value += QStringLiteral("\\r");
            break;
        default:
            value += c;
        }
    }
    // The enclosing quotes make even an empty argument two characters long, so an empty result can
    // only mean a refusal.
    return u'"' + value + u'"';
}

QString entryText(const QString& executable)
{
    // The template names the program as "berthline"; the entry names the one that wrote it.
    QString text = QString::fromUtf8(autostartTemplate);
    // The line feed and the trailing blank pin the match to a whole program word at the start of a
    // line; the arguments after it are kept.
    const QString programLine = QStringLiteral("\nExec=berthline ");
    const qsizetype at = text.indexOf(programLine);
    Q_ASSERT(at >= 0);
    text.replace(at, programLine.size(),
                 QStringLiteral("\nExec=") + execArgument(executable) + u' ');
    return text;
}

bool enable(const QString& executable, QString* error)
{
    if (QDir::isRelativePath(executable)) {
        setError(error, QStringLiteral("the program's path is not absolute: %1").arg(executable));
        return false;
    }
    // Checked before anything is written: entryText() does not test for a refusal and would leave
    // the Exec line without a program.
    if (execArgument(executable).isEmpty()) {
        setError(error, QStringLiteral("the program's path holds control characters"));
        return false;
    }
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        setError(error, QStringLiteral("cannot create %1").arg(QFileInfo(path).absolutePath()));
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the entry at commit(), so a failure keeps
    // the old one. A failed write() also makes commit() fail, which is why its result is not
    // tested here.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, file.errorString());
        return false;
    }
    file.write(entryText(executable).toUtf8());
    if (!file.commit()) {
        setError(error, file.errorString());
        return false;
    }
    qCDebug(lcApp) << "login item written:" << path;
    return true;
}

bool disable(QString* error)
{
    QFile file(entryPath());
    if (!file.exists() || file.remove())
        return true;
    setError(error, file.errorString());
    return false;
}

} // namespace LoginItem
