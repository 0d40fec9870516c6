#pragma once

#include "settings/ShortcutField.h"

#include <QWidget>

class ConfigStore;
class QPushButton;
class QToolButton;
class ShortcutRecording;

// The control that edits one shortcut: a button showing the shortcut ("Record" when there is
// none, "Press keys…" while recording) and a clear button. While recording, every key press of
// the application comes here first and reaches nothing else: Escape cancels, a valid combination
// is stored (and saved) at once, anything else beeps.
class HotKeyRecorder final : public QWidget
{
    Q_OBJECT
public:
    HotKeyRecorder(ConfigStore& store, ShortcutRecording& recording, ShortcutField field,
                   QWidget* parent = nullptr);
    ~HotKeyRecorder() override;

    // Another field to edit (the project editor shows another project); recording ends.
    void setField(const ShortcutField& field);
    bool isRecording() const { return m_recording; }
    void start();
    void stop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    bool keyPressed(int key, Qt::KeyboardModifiers modifiers);

    ConfigStore& m_store;
    ShortcutRecording& m_recordingGate;
    ShortcutField m_field;
    QPushButton* m_button;
    QToolButton* m_clear;
    bool m_recording = false;
};
