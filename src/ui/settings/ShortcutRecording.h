#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class HotKeyRecorder;

// The one recorder recording at a time. While one records, the global shortcuts are suspended,
// so that pressing a shortcut that is already taken records it instead of running it; starting
// another recorder ends the first.
class ShortcutRecording final : public QObject
{
    Q_OBJECT
public:
    // `suspend(true)` drops every global shortcut, `suspend(false)` registers them again.
    explicit ShortcutRecording(std::function<void(bool)> suspend, QObject* parent = nullptr);

    HotKeyRecorder* current() const;
    void begin(HotKeyRecorder* recorder);
    void end(HotKeyRecorder* recorder);

private:
    std::function<void(bool)> m_suspend;
    QPointer<HotKeyRecorder> m_current;
};
