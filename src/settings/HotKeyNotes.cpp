/*
 * Words what the desktop reported about shortcuts; a blank reason, an unset shortcut or a free
 * combination gives an empty text.
 */
#include "settings/HotKeyNotes.h"

namespace HotKeyNotes
{

QString availability(const QString& unavailable)
{
    const QString reason = unavailable.trimmed();
    if (reason.isEmpty())
        return {};
    QString line = QStringLiteral("Global shortcuts are not available on this desktop: ") + reason;
    // A reason that already ends in a period gets no second one.
    if (!line.endsWith(u'.'))
        line += u'.';
    return line;
}

QString note(const std::optional<HotKeyCombo>& combo, const QList<HotKeyCombo>& taken)
{
    if (!combo)
        return {};
    for (const HotKeyCombo& refused : taken)
        if (refused.keyCode == combo->keyCode && refused.modifiers == combo->modifiers)
            return QStringLiteral("taken by another program");
    return {};
}

} // namespace HotKeyNotes
