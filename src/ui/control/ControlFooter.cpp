/*
 * Offers the commands that concern all drives, and the settings, as a row of buttons that each
 * send one fixed verb. Which buttons can be used is decided in the ControlModel; setModel() merely
 * copies its flags to the widgets.
 */
#include "ui/control/ControlFooter.h"

#include "ui/control/BusySpinner.h"
#include "ui/control/ControlStyle.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>

ControlFooter::ControlFooter(const DriveCommand::Send& commands, QWidget* parent)
    : QWidget(parent), m_mountAll(new QPushButton(QStringLiteral("Mount All"), this)),
      m_unmountAll(new QPushButton(QStringLiteral("Unmount All"), this)),
      m_ejectAll(new QPushButton(QStringLiteral("Eject All\u2026"), this)),
      m_spinner(new BusySpinner(this))
{
    // Kept in a local variable because no model changes this button; the footer owns it as its
    // parent.
    auto* settings = new QPushButton(this);
    settings->setIcon(ControlStyle::buttonIcon(QStringLiteral("emblem-system-symbolic"), this));
    settings->setToolTip(QStringLiteral("Settings\u2026"));
    // The button shows only an icon, so a screen reader needs this name.
    settings->setAccessibleName(QStringLiteral("Settings\u2026"));
    m_mountAll->setObjectName(QStringLiteral("mountAll"));
    m_unmountAll->setObjectName(QStringLiteral("unmountAll"));
    m_ejectAll->setObjectName(QStringLiteral("ejectAll"));
    m_spinner->setObjectName(QStringLiteral("spinner"));
    settings->setObjectName(QStringLiteral("settings"));

    // Capturing the reference parameter refers to the caller's sender itself, so the lambdas stay
    // valid after the constructor returns, for as long as that sender lives.
    connect(m_mountAll, &QPushButton::clicked, this,
            [&commands] { commands(DriveCommand::of(DriveCommand::Verb::mountAll)); });
    connect(m_unmountAll, &QPushButton::clicked, this,
            [&commands] { commands(DriveCommand::of(DriveCommand::Verb::unmountAll)); });
    connect(m_ejectAll, &QPushButton::clicked, this,
            [&commands] { commands(DriveCommand::of(DriveCommand::Verb::ejectAll)); });
    connect(settings, &QPushButton::clicked, this,
            [&commands] { commands(DriveCommand::of(DriveCommand::Verb::openSettings)); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(8);
    layout->addWidget(m_mountAll);
    layout->addWidget(m_unmountAll);
    layout->addWidget(m_ejectAll);
    // Pushes the spinner and the settings button to the right edge. The spinner stands before the
    // button, so the button stays in place when the spinner comes and goes.
    layout->addStretch(1);
    layout->addWidget(m_spinner);
    layout->addWidget(settings);
}

void ControlFooter::setModel(const ControlModel& model)
{
    m_mountAll->setEnabled(model.mountAllEnabled);
    m_unmountAll->setEnabled(model.unmountAllEnabled);
    m_ejectAll->setEnabled(model.ejectAllEnabled);
    m_spinner->setVisible(model.busy);
}

#include "moc_ControlFooter.cpp"
