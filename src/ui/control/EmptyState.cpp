/*
 * Builds a static, centred column of icon, message and hint. Nothing is updated after
 * construction; the owner shows or hides the whole widget.
 */
#include "ui/control/EmptyState.h"

#include "ui/control/ControlStyle.h"
#include "ui/control/IconLabel.h"

#include <QLabel>
#include <QVBoxLayout>

EmptyState::EmptyState(QWidget* parent) : QWidget(parent)
{
    auto* icon = new IconLabel(36, 36, this);
    icon->setObjectName(QStringLiteral("icon"));
    // The colour is read here once, so the icon keeps it if the palette changes later, while the
    // labels follow the palette through their foreground role.
    icon->setIcon(QStringLiteral("drive-removable-media-symbolic"), ControlStyle::secondary(this));
    auto* message = new QLabel(QStringLiteral("No external drives connected"), this);
    message->setObjectName(QStringLiteral("message"));
    ControlStyle::makeSecondary(message);
    auto* hint = new QLabel(QStringLiteral("Plug in a drive, or add projects in Settings."), this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setFont(ControlStyle::caption(font()));
    ControlStyle::makeSecondary(hint);

    auto* layout = new QVBoxLayout(this);
    // The margins of 60 above and below set the block apart inside the scrolled column.
    layout->setContentsMargins(0, 60, 0, 60);
    layout->setSpacing(8);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(message, 0, Qt::AlignHCenter);
    layout->addWidget(hint, 0, Qt::AlignHCenter);
}

#include "moc_EmptyState.cpp"
