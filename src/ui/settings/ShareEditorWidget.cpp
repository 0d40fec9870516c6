/*
 * Edits one network share of the configuration, the one whose id show() stored last. Typing or
 * choosing a mount way builds a changed configuration through ShareEdits and hands it to the
 * store, while show() carries a share the other way, into the controls. Buttons, spinner and test
 * result are drawn by refreshButtons(), which also runs when the connection test or the drives in
 * flight change. A click on the mount button becomes a command for the function given to the
 * constructor. show() has to come first, since the handlers find their share by the stored id.
 */
#include "ui/settings/ShareEditorWidget.h"

#include "config/ConfigStore.h"
#include "settings/ShareConnectionTest.h"
#include "settings/ShareEdits.h"
#include "settings/ShareTexts.h"
#include "settings/StudioRights.h"
#include "state/StateFeed.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// Makes a wrapping label at 0.85 of the normal point size; a secondary one is dimmed as well.
QLabel* caption(const QString& name, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Plain text, so that a `<` in a message or a name is shown as it stands rather than read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    if (secondary) {
        QPalette palette = label->palette();
        // The dimmed colour comes from the label's own palette, so it suits a light and a dark
        // theme alike.
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        label->setPalette(palette);
    }
    return label;
}

QLineEdit* field(const QString& name, const QString& prompt, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(prompt);
    return edit;
}

// Writes `text` into the field unless it already holds it, so that the cursor of a field being
// typed in stays where it is.
void fill(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace

// The controls get this widget as their parent, which deletes them. State, store and test are kept
// as references and have to outlive the editor.
ShareEditorWidget::ShareEditorWidget(const StateFeed& state, ConfigStore& store,
                                     ShareConnectionTest& test, DriveCommand::Send commands,
                                     QWidget* parent)
    : QWidget(parent), m_state(state), m_store(store), m_commands(std::move(commands)),
      m_test(test), m_name(field(QStringLiteral("name"), QStringLiteral("Studio NAS"), this)),
      m_address(
          field(QStringLiteral("address"), QStringLiteral("smb://192.168.1.10/ShareName"), this)),
      m_addressProblem(caption(QStringLiteral("addressProblem"), true, this)),
      m_user(field(QStringLiteral("user"), QStringLiteral("optional"), this)),
      m_mountWay(new QComboBox(this)),
      m_mountWayNote(caption(QStringLiteral("mountWayNote"), true, this)),
      m_mount(new QPushButton(QStringLiteral("Mount"), this)),
      m_testButton(new QPushButton(QStringLiteral("Test Connection"), this)),
      m_spinner(new QProgressBar(this)),
      m_result(caption(QStringLiteral("testResult"), false, this)),
      m_mountedAt(caption(QStringLiteral("mountedAt"), true, this)),
      m_studioNote(caption(QStringLiteral("studioNote"), true, this))
{
    m_mount->setObjectName(QStringLiteral("mount"));
    m_mountWay->setObjectName(QStringLiteral("mountWay"));
    m_mountWay->addItems(ShareTexts::mountWays());
    // Read once for the life of the editor: the choice and the note in show() go by the tools
    // found here, so a tool installed later counts only for an editor made after that.
    m_tools = KernelMountChoice::installed();
    m_testButton->setObjectName(QStringLiteral("testConnection"));
    m_spinner->setObjectName(QStringLiteral("testing"));
    m_spinner->setRange(0, 0); // busy, no amount
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(60, 12);
    m_spinner->setVisible(false);

    auto* help = caption(QStringLiteral("help"), true, this);
    help->setText(ShareTexts::help());

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), m_name);
    form->addRow(QStringLiteral("Address"), m_address);
    // The empty label puts the note in the column of the fields, right below the address it speaks
    // of.
    form->addRow(QString(), m_addressProblem);
    form->addRow(QStringLiteral("Username"), m_user);
    form->addRow(QStringLiteral("Mount"), m_mountWay);
    form->addRow(QString(), m_mountWayNote);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_mount);
    buttons->addWidget(m_testButton);
    buttons->addWidget(m_spinner);
    buttons->addStretch();
    auto* connection = new QGroupBox(this);
    auto* section = new QVBoxLayout(connection);
    section->addLayout(buttons);
    section->addWidget(m_result);
    section->addWidget(m_mountedAt);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(m_studioNote);
    layout->addLayout(form);
    layout->addWidget(help);
    layout->addWidget(connection);
    layout->addStretch();

    // textEdited is emitted for the user's typing only, not for setText(), so filling the fields
    // in show() writes nothing back. Each edit starts from the store's present configuration and
    // so keeps what was changed elsewhere in the meantime.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_store.setConfig(ShareEdits::withName(m_store.config(), m_id, text));
    });
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_store.setConfig(ShareEdits::withAddress(m_store.config(), m_id, text));
    });
    connect(m_user, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_store.setConfig(ShareEdits::withUser(m_store.config(), m_id, text));
    });
    // Like textEdited, activated comes from the user's choice only and not from setCurrentIndex()
    // in show(). Index 0 stands for the fast way and any other for the desktop way, so this
    // depends on the order of ShareTexts::mountWays().
    connect(m_mountWay, &QComboBox::activated, this, [this](int index) {
        m_store.setConfig(ShareEdits::withMountWay(
            m_store.config(), m_id, index == 0 ? ShareMountWay::fast : ShareMountWay::desktop));
        // Read back after the write, so that the note describes the way just stored.
        if (const auto share = ShareEdits::find(m_store.config(), m_id))
            m_mountWayNote->setText(ShareTexts::mountWayNote(*share, m_tools));
    });
    connect(m_mount, &QPushButton::clicked, this, &ShareEditorWidget::mountOrUnmount);
    // The share is looked up at the click, so the test uses the address as last typed.
    connect(m_testButton, &QPushButton::clicked, this, [this] {
        if (const auto share = ShareEdits::find(m_store.config(), m_id))
            m_test.start(*share);
    });
    connect(&m_test, &ShareConnectionTest::changed, this, &ShareEditorWidget::refreshButtons);
    connect(&state, &StateFeed::inFlightChanged, this, &ShareEditorWidget::refreshButtons);
}

// This overload hides QWidget::show() for callers that hold a ShareEditorWidget; they make the
// widget visible with setVisible(true).
void ShareEditorWidget::show(const NetworkShare& share)
{
    // Stored first, because refreshButtons() at the end looks the share up by this id.
    m_id = share.id;
    fill(m_name, share.name);
    fill(m_address, share.url);
    fill(m_user, share.user.value_or(QString()));
    const std::optional<QString> problem = ShareTexts::addressProblem(share.url);
    m_addressProblem->setText(problem.value_or(QString()));
    m_addressProblem->setVisible(problem.has_value());
    m_mountWay->setCurrentIndex(ShareTexts::mountWayIndex(share, m_tools));
    m_mountWayNote->setText(ShareTexts::mountWayNote(share, m_tools));
    const StudioRights::Entry rights = StudioRights::share(m_store.origin(), share.id);
    m_mountWay->setEnabled(rights.editable);
    // The text fields become read-only rather than disabled, so their text can still be selected
    // and copied. A combo box has no read-only state and is disabled instead.
    for (QLineEdit* field : {m_name, m_address, m_user}) {
        field->setReadOnly(!rights.editable);
        field->setToolTip(rights.editable ? QString() : StudioRights::lockedToolTip());
    }
    m_studioNote->setText(rights.note.value_or(QString()));
    m_studioNote->setVisible(rights.note.has_value());
    refreshButtons();
}

// Works from a single snapshot, so that the share, its drive and the commands in flight belong to
// the same moment. If the snapshot does not hold the share, the controls stay as they are.
void ShareEditorWidget::refreshButtons()
{
    const EngineSnapshot state = m_state.snapshot();
    const std::optional<NetworkShare> share = ShareEdits::find(state.config, m_id);
    if (!share)
        return;
    const bool testable = ShareConnectionTest::canTest(*share);
    // A share just added is not in the drive list until the tracker's next refresh.
    const std::optional<Drive> drive = state.drive(share->driveID());
    // A share without a drive counts as not mounted: the button then reads "Mount" and is disabled
    // below.
    const bool mounted = drive && drive->isMounted();
    m_mount->setText(mounted ? QStringLiteral("Unmount") : QStringLiteral("Mount"));
    // One mount or unmount at a time: a second click would start a second one.
    const bool busy = state.inFlight.contains(share->driveID());
    // With a testable address and a listed drive, a mount in flight disables this button only; the
    // connection test stays available.
    m_mount->setEnabled(drive.has_value() && testable && !busy);
    m_testButton->setEnabled(!m_test.testing() && testable);
    m_spinner->setVisible(m_test.testing());
    m_result->setText(m_test.result().value_or(QString()));
    m_result->setVisible(m_test.result().has_value());
    const std::optional<QString> mountedAt = ShareTexts::mountedAt(drive);
    m_mountedAt->setText(mountedAt.value_or(QString()));
    m_mountedAt->setVisible(mountedAt.has_value());
}

// Mounting and unmounting share one toggle command, so the button's label is not part of what is
// sent. Nothing happens when the store no longer has the share.
void ShareEditorWidget::mountOrUnmount()
{
    if (const std::optional<NetworkShare> share = ShareEdits::find(m_store.config(), m_id))
        m_commands(DriveCommand::drive(DriveCommand::Verb::toggleDrive, share->driveID()));
}

#include "moc_ShareEditorWidget.cpp"
