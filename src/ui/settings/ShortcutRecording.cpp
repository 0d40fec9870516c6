/*
 * Passes the recording role between recorders and tells `suspend` about each change; m_current is
 * the recorder that holds the role, or null.
 */
#include "ui/settings/ShortcutRecording.h"

#include "ui/settings/HotKeyRecorder.h"

ShortcutRecording::ShortcutRecording(std::function<void(bool)> suspend, QObject* parent)
    : QObject(parent), m_suspend(std::move(suspend))
{
}

HotKeyRecorder* ShortcutRecording::current() const
{
    return m_current;
}

void ShortcutRecording::begin(HotKeyRecorder* recorder)
{
    if (m_current == recorder)
        return;
    if (m_current)
        m_current->stop(); // calls end(), which lets the shortcuts back for a moment
    m_current = recorder;
    if (m_suspend)
        m_suspend(true);
}

void ShortcutRecording::end(HotKeyRecorder* recorder)
{
    // A recorder that has already been replaced must not lift the suspension its successor relies
    // on.
    if (m_current != recorder)
        return;
    m_current = nullptr;
    if (m_suspend)
        m_suspend(false);
}

#include "moc_ShortcutRecording.cpp"
