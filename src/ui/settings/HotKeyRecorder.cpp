/*
 * Edits one shortcut field of the configuration by recording a key press. start() takes the
 * recording gate and installs this widget as an event filter on the whole application;
 * eventFilter() then hands key presses to keyPressed(), which acts on the verdict of
 * RecorderKey::judge(). An accepted combination goes into the store, and the store's configChanged
 * signal leads back to refresh(), which redraws both buttons. The ways out of a recording all pass
 * through stop(), which gives back the filter and the gate.
 */
#include "ui/settings/HotKeyRecorder.h"

#include "config/ConfigStore.h"
#include "config/HotKeyText.h"
#include "settings/RecorderKey.h"
#include "settings/StudioRights.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/ShortcutRecording.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

HotKeyRecorder::HotKeyRecorder(ConfigStore& store, ShortcutRecording& recording,
                               ShortcutField field, QWidget* parent)
    : QWidget(parent), m_store(store), m_recordingGate(recording), m_field(field),
      m_button(new QPushButton(this)), m_clear(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_button->setObjectName(QStringLiteral("record"));
    m_button->setMinimumWidth(110);
    // Held down while recording, so the state shows on the button as well as in its text.
    m_button->setCheckable(true);
    m_clear->setObjectName(QStringLiteral("clear"));
    m_clear->setAutoRaise(true);
    m_clear->setIcon(
        SettingsStyle::icon(QStringLiteral("edit-clear"), QStyle::SP_LineEditClearButton));
    m_clear->setToolTip(QStringLiteral("Clear"));
    layout->addWidget(m_button);
    layout->addWidget(m_clear);
    layout->addStretch();

    connect(m_button, &QPushButton::clicked, this, [this] { m_recording ? stop() : start(); });
    // Only the store is written here; the redraw is left to configChanged.
    connect(m_clear, &QToolButton::clicked, this,
            [this] { m_store.setConfig(m_field.with(m_store.config(), std::nullopt)); });
    connect(&m_store, &ConfigStore::configChanged, this, &HotKeyRecorder::refresh);
    refresh();
}

HotKeyRecorder::~HotKeyRecorder()
{
    // The gate was given this pointer in begin(), so it must hear of the end before the object
    // goes. The refresh() inside stop() can still use the buttons, since QWidget's destructor
    // deletes them later.
    stop();
}

void HotKeyRecorder::setField(const ShortcutField& field)
{
    // Setting the same field again leaves a running recording alone.
    if (field == m_field)
        return;
    // Stopping comes before the swap, so that keys meant for the old field are not stored in the
    // new one.
    stop();
    m_field = field;
    refresh();
}

void HotKeyRecorder::start()
{
    if (m_recording)
        return;
    m_recordingGate.begin(this);
    m_recording = true;
    // Ahead of every widget and of the windows' own shortcuts (Ctrl+W, Ctrl+Q…).
    qApp->installEventFilter(this);
    refresh();
}

void HotKeyRecorder::stop()
{
    // Callers need not know whether a recording runs, and the gate gets one end() for each
    // begin().
    if (!m_recording)
        return;
    m_recording = false;
    qApp->removeEventFilter(this);
    m_recordingGate.end(this);
    refresh();
}

void HotKeyRecorder::hideEvent(QHideEvent* event)
{
    // Keys pressed while the recorder cannot be seen must not end up as a shortcut.
    stop();
    QWidget::hideEvent(event);
}

bool HotKeyRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_recording)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claimed, so that no window shortcut runs; the key press itself follows.
        event->accept();
        return true;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        return keyPressed(key->key(), key->modifiers());
    }
    // Mouse events pass through, so a click on the button can still end the recording.
    default:
        return QWidget::eventFilter(watched, event);
    }
}

bool HotKeyRecorder::keyPressed(int key, Qt::KeyboardModifiers modifiers)
{
    const RecorderKey::Outcome outcome = RecorderKey::judge(key, modifiers);
    // After ignore and refuse the recording goes on and the user can try again; cancel and accept
    // end it.
    switch (outcome.verdict) {
    case RecorderKey::Verdict::ignore:
        break;
    case RecorderKey::Verdict::cancel:
        stop();
        break;
    case RecorderKey::Verdict::refuse:
        QApplication::beep();
        break;
    case RecorderKey::Verdict::accept:
        // Recording ends first: the shortcuts come back before the change re-registers them.
        stop();
        m_store.setConfig(m_field.with(m_store.config(), outcome.combo));
        break;
    }
    // The press is consumed whatever the verdict, so the focused widget does not see it.
    return true;
}

void HotKeyRecorder::refresh()
{
    const std::optional<HotKeyCombo> combo = m_field.get(m_store.config());
    if (m_recording)
        m_button->setText(QStringLiteral("Press keys…"));
    else
        m_button->setText(combo ? HotKeyText::of(*combo) : QStringLiteral("Record"));
    m_button->setChecked(m_recording);
    const bool locked = m_store.origin().isLocked(m_field.configKey());
    m_button->setEnabled(!locked);
    m_button->setToolTip(locked ? StudioRights::lockedToolTip() : QString());
    // Clear is offered only when there is a shortcut to remove and the user may change it now.
    m_clear->setVisible(combo.has_value() && !m_recording && !locked);
}

#include "moc_HotKeyRecorder.cpp"
