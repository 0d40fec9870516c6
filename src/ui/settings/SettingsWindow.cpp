/*
 * Builds the settings window by creating the five tabs and handing each the references and
 * callbacks it needs. The tabs do the reading and writing themselves; the window keeps only the
 * tab widget. The services arrive by value, and their callbacks are moved on to the tabs that use
 * them. The opening size is worked out last, once every page is in place.
 */
#include "ui/settings/SettingsWindow.h"

#include "ui/settings/DrivesTab.h"
#include "ui/settings/GeneralTab.h"
#include "ui/settings/HotKeysTab.h"
#include "ui/settings/NetworkTab.h"
#include "ui/settings/ProjectsTab.h"
#include "ui/settings/SettingsStyle.h"

#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

SettingsWindow::SettingsWindow(const Sources& sources, ShortcutRecording& recording,
                               Services services, QWidget* parent)
    : QWidget(parent), m_tabs(new QTabWidget(this))
{
    setWindowTitle(QStringLiteral("Berthline Settings"));
    // Closing this window, even as the last one open, must not make Qt quit the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);

    using SettingsStyle::icon;
    m_tabs->addTab(new ProjectsTab(sources.store, sources.disks, recording, m_tabs),
                   icon(QStringLiteral("folder"), QStyle::SP_DirIcon), QStringLiteral("Projects"));
    // The callback may be empty, in which case the request does nothing. The window passes itself
    // along, so that the setup sheet opens on it and not on the tab.
    const auto setUpNewDrive = [this, open = std::move(services.setUpNewDrive)] {
        if (open)
            open(this);
    };
    m_tabs->addTab(new DrivesTab(sources.state, sources.store, sources.media, sources.actions,
                                 setUpNewDrive, m_tabs),
                   icon(QStringLiteral("drive-harddisk"), QStyle::SP_DriveHDIcon),
                   QStringLiteral("Drives"));
    m_tabs->addTab(
        new NetworkTab(sources.state, sources.store, sources.shares, sources.commands, m_tabs),
        icon(QStringLiteral("network-workgroup"), QStyle::SP_DriveNetIcon),
        QStringLiteral("Network"));
    // The General tab's pickers scroll in a window made small rather than squash.
    auto* general =
        new GeneralTab(sources.store, std::move(services.login), std::move(services.showFile));
    // The scroll area takes ownership of the General tab, which was created without a parent.
    // Being resizable, it stretches the tab to the space available and scrolls only below the
    // tab's minimum size.
    auto* generalScroll = new QScrollArea(m_tabs);
    generalScroll->setWidget(general);
    generalScroll->setWidgetResizable(true);
    generalScroll->setFrameShape(QFrame::NoFrame);
    m_tabs->addTab(generalScroll,
                   icon(QStringLiteral("preferences-system"), QStyle::SP_ComputerIcon),
                   QStringLiteral("General"));
    m_tabs->addTab(
        new HotKeysTab(sources.store, recording, services.hotKeys, m_tabs),
        icon(QStringLiteral("preferences-desktop-keyboard"), QStyle::SP_FileDialogDetailedView),
        QStringLiteral("Hotkeys"));

    setMinimumSize(680, 440);
    // It opens tall enough to show the General tab whole.
    const int generalHeight =
        sizeHint().height() - generalScroll->sizeHint().height() + general->sizeHint().height();
    resize(720, std::max(480, generalHeight));
}

#include "moc_SettingsWindow.cpp"
