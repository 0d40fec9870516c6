/*
 * Reaches a tray item by running gdbus in the test's desktop and matching patterns against the
 * printed replies, so it depends on that text form. find() has to succeed first, because it stores
 * the bus name and object path that activate() and property() need. Menu entries are looked up in
 * a freshly fetched layout, and the id found there is what click() takes.
 */
#include "TrayItem.h"

#include "PrivateDesktop.h"

#include <QRegularExpression>

namespace
{
const QString menuPath = QStringLiteral("/MenuBar");
} // namespace

std::optional<QString> TrayItem::call(const QString& path, const QString& method,
                                      const QStringList& arguments) const
{
    // The closing "--" ends gdbus's own options; without it the depth -1 that layout() passes
    // would be read as one.
    return m_desktop.run(QStringLiteral("gdbus"),
                         QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                                     QStringLiteral("--dest"), m_service,
                                     QStringLiteral("--object-path"), path,
                                     QStringLiteral("--method"), method, QStringLiteral("--")} +
                             arguments);
}

bool TrayItem::find()
{
    const std::optional<QString> items = m_desktop.run(
        QStringLiteral("gdbus"),
        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
         QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("--object-path"),
         QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("--method"),
         QStringLiteral("org.freedesktop.DBus.Properties.Get"),
         QStringLiteral("org.kde.StatusNotifierWatcher"),
         QStringLiteral("RegisteredStatusNotifierItems")});
    // (<[':1.9/StatusNotifierItem']>,): "service/path", the way items register themselves.
    const QRegularExpressionMatch item =
        QRegularExpression(QStringLiteral("'([^'/]+)(/[^']*)?'")).match(items.value_or(QString()));
    if (!item.hasMatch())
        return false;
    m_service = item.captured(1);
    // An item may register with a bare bus name, which leaves the second group empty; it is then
    // sought at the usual path.
    m_path = item.captured(2).isEmpty() ? QStringLiteral("/StatusNotifierItem") : item.captured(2);
    return true;
}

QString TrayItem::layout() const
{
    // Parent 0 is the menu's root, depth -1 takes in all levels, and an empty list asks for all
    // properties. An empty array needs the @as to have a type.
    return call(menuPath, QStringLiteral("com.canonical.dbusmenu.GetLayout"),
                {QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("@as []")})
        .value_or(QString());
}

std::optional<TrayItem::Entry> TrayItem::entry(const QString& label) const
{
    // No "}" may occur between the braces, which keeps a match within one entry. The label is left
    // open at its end: "Open" also finds "Open folder".
    const QRegularExpression pattern(QStringLiteral("\\((\\d+), \\{([^}]*'label': <'") +
                                     QRegularExpression::escape(label) +
                                     QStringLiteral("[^}]*)\\}"));
    const QRegularExpressionMatch found = pattern.match(layout());
    if (!found.hasMatch())
        return std::nullopt;
    return Entry{found.captured(1).toInt(), found.captured(2)};
}

bool TrayItem::click(int id) const
{
    return call(menuPath, QStringLiteral("com.canonical.dbusmenu.Event"),
                {QString::number(id), QStringLiteral("clicked"), QStringLiteral("<0>"),
                 QStringLiteral("0")})
        .has_value();
}

bool TrayItem::activate(int x, int y) const
{
    return call(m_path, QStringLiteral("org.kde.StatusNotifierItem.Activate"),
                {QString::number(x), QString::number(y)})
        .has_value();
}

QString TrayItem::property(const QString& name) const
{
    // The reply is a tuple of one value. Dropping "(" and ",)" cuts the 16 characters of the
    // example below to 13; text of another shape is returned unchanged.
    const QString text = call(m_path, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                              {QStringLiteral("org.kde.StatusNotifierItem"), name})
                             .value_or(QString());
    // "(<'berthline'>,)"
    return text.startsWith(u'(') && text.endsWith(QLatin1String(",)"))
               ? text.mid(1, text.size() - 3)
               : text;
}
