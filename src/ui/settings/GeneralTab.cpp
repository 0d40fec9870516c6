/*
 * Shows and edits the general settings. The handlers of the stored settings copy the whole
 * configuration from the store, change one field and write it back; when the store signals
 * configChanged, refresh sets the controls and their locks from what is stored. The login item
 * stands apart: it lives on the desktop and not in the configuration, so setLogin and showEvent
 * deal with it through m_login. The volumes folder is checked in setVolumesFolder before it is
 * stored.
 */
#include "ui/settings/GeneralTab.h"

#include "config/ConfigStore.h"
#include "settings/StudioRights.h"
#include "ui/settings/SettingsStyle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{
// A radio group labelled `label` over `cases`, with the case's index as the button id.
template <typename E>
QButtonGroup* radios(QGroupBox* box, const QString& label, const QList<E>& cases)
{
    // Puts the buttons in one exclusive group and lays them out in a column in the order of
    // `cases`. The box has to come from section(), as the cast below relies on its QVBoxLayout.
    auto* group = new QButtonGroup(box);
    auto* column = new QVBoxLayout;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        auto* button = new QRadioButton(GeneralOptions::title(cases.at(i)), box);
        // The index as id is what leads back from a click to the value: with the sleep policies,
        // id 1 is sharesOnly.
        group->addButton(button, int(i));
        column->addWidget(button);
    }
    auto* form = new QFormLayout;
    auto* name = new QLabel(label, box);
    // Wide enough for every picker's label, so that the groups of buttons line up.
    name->setMinimumWidth(name->fontMetrics().horizontalAdvance(QStringLiteral("Before sleep")) +
                          12);
    form->addRow(name, column);
    static_cast<QVBoxLayout*>(box->layout())->addLayout(form);
    return group;
}

// A setting the studio locks is shown as it is set, and cannot be changed.
void showLock(QWidget* control, bool locked)
{
    control->setEnabled(!locked);
    control->setToolTip(locked ? StudioRights::lockedToolTip() : QString());
}

// A QButtonGroup is not a widget and cannot be disabled itself, so each button gets the lock and
// the tool tip.
void showLock(QButtonGroup* group, bool locked)
{
    for (QAbstractButton* button : group->buttons())
        showLock(button, locked);
}

QGroupBox* section(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    new QVBoxLayout(box);
    return box;
}

// The order in these three lists sets the order of the buttons and their ids. A value the
// configuration can hold has to be in its list, because refresh finds the button by the value's
// index.
const QList<MenuLayout> layouts{MenuLayout::flat, MenuLayout::grouped};
const QList<MountPolicy> policies{MountPolicy::mountNormally, MountPolicy::dontAutoMount,
                                  MountPolicy::ask};
const QList<SleepPolicy> sleepPolicies{SleepPolicy::drivesAndShares, SleepPolicy::sharesOnly,
                                       SleepPolicy::nothing};
} // namespace

// Widgets made in the initialiser list start as children of the tab, and some move into a group
// box below. The store is held by reference and has to outlive the tab.
GeneralTab::GeneralTab(ConfigStore& store, GeneralOptions::LoginService login,
                       std::function<void(const QString& path)> showFile, QWidget* parent)
    : QWidget(parent), m_store(store), m_login(std::move(login)),
      m_launchAtLogin(new QCheckBox(QStringLiteral("Launch Berthline at login"), this)),
      m_loginError(SettingsStyle::caption(QString(), this)),
      m_freeSpace(new QCheckBox(QStringLiteral("Show free space next to each drive"), this)),
      m_lowSpace(new QCheckBox(QStringLiteral("Warn when a drive is almost full (under 5 % or "
                                              "10 GB free, whichever is smaller)"),
                               this)),
      m_volumesOn(
          new QCheckBox(QStringLiteral("Keep stable paths to mounted drives and shares"), this)),
      m_volumesFolder(new QLineEdit(this)),
      m_chooseVolumes(new QPushButton(QStringLiteral("Choose\u2026"), this)),
      m_volumesError(SettingsStyle::caption(QString(), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_launchAtLogin);
    m_loginError->setObjectName(QStringLiteral("loginError"));
    QPalette red = m_loginError->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_loginError->setPalette(red);
    m_loginError->hide();
    layout->addWidget(m_loginError);

    QGroupBox* menuList = section(QStringLiteral("Menu bar list"), this);
    m_layout = radios(menuList, QStringLiteral("Layout"), layouts);
    menuList->layout()->addWidget(SettingsStyle::caption(
        QStringLiteral("Grouped shows each project (A–Z) with its drives nested under it, then "
                       "any drives not in a project."),
        menuList));
    layout->addWidget(menuList);

    QGroupBox* plugIn = section(QStringLiteral("When a drive is plugged in"), this);
    m_policy = radios(plugIn, QStringLiteral("Default"), policies);
    plugIn->layout()->addWidget(SettingsStyle::caption(
        QStringLiteral("Each drive can override this in the Drives tab. Blocking only works "
                       "while Berthline is running, so turn on Launch at login if you use it."),
        plugIn));
    layout->addWidget(plugIn);

    QGroupBox* sleep = section(QStringLiteral("Before the computer sleeps"), this);
    m_sleep = radios(sleep, QStringLiteral("Before sleep"), sleepPolicies);
    sleep->layout()->addWidget(SettingsStyle::caption(
        QStringLiteral("What is unmounted is mounted again after wake. A volume in use stays "
                       "mounted and is named in a notification."),
        sleep));
    layout->addWidget(sleep);

    QGroupBox* menu = section(QStringLiteral("Menu"), this);
    m_freeSpace->setParent(menu);
    menu->layout()->addWidget(m_freeSpace);
    m_lowSpace->setObjectName(QStringLiteral("warnLowSpace"));
    m_lowSpace->setParent(menu);
    menu->layout()->addWidget(m_lowSpace);
    layout->addWidget(menu);

    QGroupBox* volumes = section(QStringLiteral("Volumes folder"), this);
    m_volumesOn->setObjectName(QStringLiteral("volumesOn"));
    m_volumesFolder->setObjectName(QStringLiteral("volumesFolder"));
    m_chooseVolumes->setObjectName(QStringLiteral("chooseVolumesFolder"));
    m_volumesError->setObjectName(QStringLiteral("volumesError"));
    m_volumesError->setPalette(red);
    m_volumesError->hide();
    volumes->layout()->addWidget(m_volumesOn);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_volumesFolder, 1);
    folderRow->addWidget(m_chooseVolumes);
    static_cast<QVBoxLayout*>(volumes->layout())->addLayout(folderRow);
    volumes->layout()->addWidget(m_volumesError);
    volumes->layout()->addWidget(SettingsStyle::caption(
        QStringLiteral("One link per mounted drive and share, named after it, so the media "
                       "paths in your projects stay the same whatever the drive's label or "
                       "where the system mounts it. Berthline only changes links it made."),
        volumes));
    layout->addWidget(volumes);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Settings file"), this));
    fileRow->addStretch();
    auto* show = new QPushButton(QStringLiteral("Show in File Manager"), this);
    show->setToolTip(m_store.filePath());
    fileRow->addWidget(show);
    layout->addLayout(fileRow);
    layout->addStretch();

    // toggled also fires when code changes the box, so setLogin and showEvent block it while they
    // show the real state.
    connect(m_launchAtLogin, &QCheckBox::toggled, this, &GeneralTab::setLogin);
    // idClicked comes only from a click, not from setChecked, so refresh can set the radio buttons
    // without a blocker. Starting from a copy of the stored configuration keeps the other settings
    // as they are when the one field is written.
    connect(m_layout, &QButtonGroup::idClicked, this, [this](int id) {
        AppConfig config = m_store.config();
        config.menuLayout = layouts.at(id);
        m_store.setConfig(config);
    });
    connect(m_policy, &QButtonGroup::idClicked, this, [this](int id) {
        AppConfig config = m_store.config();
        config.defaultPolicy = policies.at(id);
        m_store.setConfig(config);
    });
    connect(m_sleep, &QButtonGroup::idClicked, this, [this](int id) {
        AppConfig config = m_store.config();
        config.beforeSleep = sleepPolicies.at(id);
        m_store.setConfig(config);
    });
    connect(m_freeSpace, &QCheckBox::toggled, this, [this](bool on) {
        AppConfig config = m_store.config();
        config.showFreeSpace = on;
        m_store.setConfig(config);
    });
    connect(m_lowSpace, &QCheckBox::toggled, this, [this](bool on) {
        AppConfig config = m_store.config();
        config.warnLowSpace = on;
        m_store.setConfig(config);
    });
    connect(m_volumesOn, &QCheckBox::toggled, this, [this](bool on) {
        AppConfig config = m_store.config();
        config.volumesFolderOn = on;
        m_store.setConfig(config);
    });
    // Sent on Return and when the field loses focus, so a half-typed path is not checked at each
    // key.
    connect(m_volumesFolder, &QLineEdit::editingFinished, this,
            [this] { setVolumesFolder(m_volumesFolder->text()); });
    connect(m_chooseVolumes, &QPushButton::clicked, this, [this] {
        // The dialog is given a full path in place of the ~ shorthand: with the home folder
        // /home/me, mid(1) turns ~/Volumes into /Volumes and the start becomes /home/me/Volumes.
        const QString start = m_volumesFolder->text().startsWith(QStringLiteral("~/"))
                                  ? QDir::homePath() + m_volumesFolder->text().mid(1)
                                  : m_volumesFolder->text();
        const QString chosen =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Volumes Folder"), start);
        // The dialog returns an empty string when it is cancelled, and the folder then stays as it
        // was.
        if (!chosen.isEmpty())
            setVolumesFolder(chosen);
    });
    connect(show, &QPushButton::clicked, this,
            [this, showFile = std::move(showFile)] { showFile(m_store.filePath()); });
    connect(&m_store, &ConfigStore::configChanged, this, &GeneralTab::refresh);
    refresh();
}

void GeneralTab::setLogin(bool enabled)
{
    // The box is set from the state returned, which need not be the one asked for, and an error is
    // shown under it. Without an error the old text is emptied and hidden.
    const GeneralOptions::LoginState state = GeneralOptions::setLogin(m_login, enabled);
    {
        // Showing the real state is not a new request.
        const QSignalBlocker blocker(m_launchAtLogin);
        m_launchAtLogin->setChecked(state.launchAtLogin);
    }
    m_loginError->setText(state.error.value_or(QString()));
    m_loginError->setVisible(state.error.has_value());
}

void GeneralTab::setVolumesFolder(const QString& typed)
{
    // An empty result means the text was not accepted as a path. Then the message is shown,
    // nothing is saved and what was typed stays in the field to be corrected.
    const std::optional<QString> setting = GeneralOptions::volumesFolderSetting(typed);
    m_volumesError->setVisible(!setting);
    if (!setting) {
        m_volumesError->setText(
            QStringLiteral("Give a full path, such as ~/Volumes or /srv/Volumes."));
        return;
    }
    AppConfig config = m_store.config();
    config.volumesFolder = *setting;
    m_store.setConfig(config);
    // Written here because refresh leaves the field alone while it has focus, as it still has
    // after Return. The text shown is made from the stored setting and may differ from what was
    // typed.
    m_volumesFolder->setText(GeneralOptions::volumesFolderText(*setting));
}

void GeneralTab::showEvent(QShowEvent* event)
{
    // The entry may have been added or removed outside the program (the desktop's session
    // settings) since the tab was last seen.
    const QSignalBlocker blocker(m_launchAtLogin);
    // refresh does not cover this box, as it reads only the configuration and the login entry is
    // not part of that.
    m_launchAtLogin->setChecked(m_login.isEnabled());
    QWidget::showEvent(event);
}

// Runs when the configuration changes, also through this tab's own handlers, and so must not set
// off those handlers again. The radio groups need nothing for that; the check boxes are blocked
// until the function ends.
void GeneralTab::refresh()
{
    const AppConfig& config = m_store.config();
    // indexOf is the way back from the stored value to the button id given in radios: grouped is
    // at 1, so button 1 is checked.
    m_layout->button(int(layouts.indexOf(config.menuLayout)))->setChecked(true);
    m_policy->button(int(policies.indexOf(config.defaultPolicy)))->setChecked(true);
    m_sleep->button(int(sleepPolicies.indexOf(config.beforeSleep)))->setChecked(true);
    // Without the blocker a changed value would be written straight back to the store from inside
    // its own change signal.
    const QSignalBlocker blocker(m_freeSpace);
    m_freeSpace->setChecked(config.showFreeSpace);
    const QSignalBlocker lowSpaceBlocker(m_lowSpace);
    m_lowSpace->setChecked(config.warnLowSpace);
    const ConfigOrigin& origin = m_store.origin();
    showLock(m_layout, origin.isLocked(QStringLiteral("menuLayout")));
    showLock(m_policy, origin.isLocked(QStringLiteral("defaultPolicy")));
    showLock(m_sleep, origin.isLocked(QStringLiteral("beforeSleep")));
    showLock(m_freeSpace, origin.isLocked(QStringLiteral("showFreeSpace")));
    showLock(m_lowSpace, origin.isLocked(QStringLiteral("warnLowSpace")));
    const QSignalBlocker volumesBlocker(m_volumesOn);
    m_volumesOn->setChecked(config.volumesFolderOn);
    showLock(m_volumesOn, origin.isLocked(QStringLiteral("volumesFolderOn")));
    const bool folderLocked = origin.isLocked(QStringLiteral("volumesFolder"));
    for (QWidget* control :
         {static_cast<QWidget*>(m_volumesFolder), static_cast<QWidget*>(m_chooseVolumes)}) {
        showLock(control, folderLocked);
        // Overrules the enabling done by showLock, so it has to come after it. With the volumes
        // folder switched off and no lock, showLock enables the field and this line disables it
        // again, while the tool tip stays as showLock set it.
        control->setEnabled(config.volumesFolderOn && !folderLocked);
    }
    // Never under the user's typing: the configuration changes whenever a drive is seen.
    if (!m_volumesFolder->hasFocus())
        m_volumesFolder->setText(GeneralOptions::volumesFolderText(config.volumesFolder));
}

#include "moc_GeneralTab.cpp"
