/*
 * Shows one drive and turns the user's clicks on it into commands. The constructor builds the
 * child widgets once; setModel() then stores a DriveRowModel and changes their texts, colours and
 * visibility to match. The mount button reads the stored model at the click, while the menu is
 * filled from it each time it opens. Commands leave through a sender the row holds only by
 * reference, so that sender must outlive the row.
 */
#include "ui/control/ControlDriveRow.h"

#include "ui/ElidedLabel.h"
#include "ui/control/Badge.h"
#include "ui/control/BusySpinner.h"
#include "ui/control/ControlStyle.h"
#include "ui/control/Divider.h"
#include "ui/control/IconLabel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
// The progress bar counts in whole numbers, so a share between 0 and 1 is drawn in 1000 steps, a
// tenth of a percent each.
constexpr int iconSize = 18;
constexpr int iconWidth = 22;
constexpr int barWidth = 220;
constexpr int barSteps = 1000;
} // namespace

// The children have the row as their parent, so Qt deletes them with it. They carry no drive's
// data until the first setModel().
ControlDriveRow::ControlDriveRow(const DriveCommand::Send& commands, int dividerIndent,
                                 QWidget* parent)
    : QWidget(parent), m_commands(commands), m_dividerIndent(dividerIndent),
      m_icon(new IconLabel(iconSize, iconWidth, this)), m_label(new ElidedLabel(this)),
      m_badge(new Badge(this)), m_status(new QLabel(this)), m_bar(new QProgressBar(this)),
      m_spinner(new BusySpinner(this)), m_button(new QPushButton(this)),
      m_menuButton(new QToolButton(this)), m_menu(new QMenu(this))
{
    m_icon->setObjectName(QStringLiteral("icon"));
    m_label->setObjectName(QStringLiteral("label"));
    m_badge->setObjectName(QStringLiteral("badge"));
    m_status->setObjectName(QStringLiteral("status"));
    m_bar->setObjectName(QStringLiteral("bar"));
    m_spinner->setObjectName(QStringLiteral("spinner"));
    m_button->setObjectName(QStringLiteral("mountButton"));
    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    m_menu->setObjectName(QStringLiteral("menu"));

    m_status->setFont(ControlStyle::caption(font()));
    ControlStyle::makeSecondary(m_status);
    m_bar->setRange(0, barSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setMaximumWidth(barWidth);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    // Removes the arrow that Qt draws on a tool button that has a menu.
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    m_menuButton->setIcon(
        ControlStyle::buttonIcon(QStringLiteral("view-more-horizontal-symbolic"), this));
    m_menuButton->setToolTip(QStringLiteral("More"));
    m_menuButton->setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &ControlDriveRow::fillMenu);
    // The id is read at the click, not when the signal is connected: at this point m_model is
    // still empty.
    connect(m_button, &QPushButton::clicked, this, [this] {
        m_commands(DriveCommand::drive(DriveCommand::Verb::toggleDrive, m_model.drive.id));
    });

    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(m_label, 0);
    title->addWidget(m_badge);
    // The stretch takes the spare width, so the badge stays right beside the label.
    title->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addLayout(title);
    column->addWidget(m_status);
    column->addWidget(m_bar);

    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(10);
    layout->addWidget(m_icon);
    layout->addLayout(column, 1);
    // Adds 8 - 10 = -2 to correct the ordinary spacing for this one gap. It reads spacing(), so it
    // has to come after setSpacing().
    layout->addSpacing(8 - layout->spacing());
    layout->addWidget(m_spinner);
    layout->addWidget(m_button);
    layout->addWidget(m_menuButton);
    // The row keeps the height its layout asks for; spare height in the card does not stretch it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ControlDriveRow::setModel(const DriveRowModel& model)
{
    // Without m_shown, a first model equal to a default one would be skipped and the row never
    // filled in.
    if (m_shown && model == m_model)
        return;
    const bool first = !m_shown;
    m_shown = true;
    // Stores the new model and keeps the previous one, which the comparisons below need to find
    // what changed.
    const DriveRowModel old = std::exchange(m_model, model);
    // The model's indent shifts the content only: an indent of 20 gives a left margin of 32. The
    // extra pixel at the top leaves room for the divider that paintEvent() draws there.
    if (first || model.indent != old.indent)
        layout()->setContentsMargins(model.indent + 12, 7 + 1, 12, 7);

    const QColor color =
        model.mounted ? palette().color(QPalette::WindowText) : ControlStyle::secondary(this);
    m_icon->setIcon(model.icon, color);
    m_label->setText(model.label);
    m_label->setForegroundRole(model.mounted ? QPalette::WindowText : QPalette::PlaceholderText);
    m_badge->setText(model.badge);
    m_badge->setVisible(!model.badge.isEmpty());
    m_status->setText(model.status);
    // Starting from the row's own palette drops the orange again once the warning ends.
    if (first || model.warning != old.warning) {
        // The status is drawn in the secondary role: the warning colour takes its place.
        QPalette status = palette();
        if (model.warning)
            status.setColor(QPalette::PlaceholderText, ControlStyle::orange);
        m_status->setPalette(status);
    }

    m_bar->setVisible(model.usedShare.has_value());
    // Adding 0.5 rounds to the nearest step: a share of 0.4567 gives 456.7 + 0.5, cut to 457.
    // QProgressBar ignores values outside its range, so the share has to lie between 0 and 1.
    if (model.usedShare)
        m_bar->setValue(int(*model.usedShare * barSteps + 0.5));
    if (first || model.lowSpace != old.lowSpace) {
        QPalette bar = palette();
        if (model.lowSpace)
            bar.setColor(QPalette::Highlight, ControlStyle::red);
        m_bar->setPalette(bar);
    }

    m_spinner->setVisible(model.busy);
    m_button->setText(model.button);
    // Every row has a "Mount" button: a screen reader says which drive it is for.
    m_button->setAccessibleName(model.button + u' ' + model.label);
    m_menuButton->setAccessibleName(QStringLiteral("More for ") + model.label);
    // While the drive is busy, neither the mount button nor a newly opened menu can send another
    // command for it.
    m_button->setEnabled(!model.busy);
    m_menuButton->setEnabled(!model.busy);
}

// Runs just before the menu appears, so the entries match the model of that moment. A setModel()
// while the menu is open leaves them as they are.
void ControlDriveRow::fillMenu()
{
    m_menu->clear();
    // The entries capture this copy, so they do not depend on m_model, which may be replaced while
    // the menu is open.
    const Drive drive = m_model.drive;
    if (m_model.showInFileManager)
        m_menu->addAction(QStringLiteral("Show in File Manager"), this, [this, drive] {
            m_commands(DriveCommand::drive(DriveCommand::Verb::showInFileManager, drive.id));
        });
    if (!m_model.stablePath.isEmpty())
        m_menu->addAction(QStringLiteral("Copy Stable Path"), this, [path = m_model.stablePath] {
            QGuiApplication::clipboard()->setText(path);
        });
    if (m_model.eject)
        m_menu->addAction(QStringLiteral("Eject (power down)"), this, [this, drive] {
            m_commands(DriveCommand::drive(DriveCommand::Verb::eject, drive.id));
        });
    // With AvidSwitch::none both the separator and the entry are left out; a value other than none
    // and activate offers to deactivate.
    if (m_model.avid != DriveRowModel::AvidSwitch::none) {
        const bool activate = m_model.avid == DriveRowModel::AvidSwitch::activate;
        m_menu->addSeparator();
        m_menu->addAction(activate ? QStringLiteral("Activate Avid Media")
                                   : QStringLiteral("Deactivate Avid Media"),
                          this, [this, drive, activate] {
                              m_commands(DriveCommand::drive(activate ? DriveCommand::Verb::avidOn
                                                                      : DriveCommand::Verb::avidOff,
                                                             drive.id));
                          });
    }
}

// The row itself paints only the line above it; the child widgets paint themselves.
void ControlDriveRow::paintEvent(QPaintEvent*)
{
    Divider::paint(this, m_dividerIndent);
}

#include "moc_ControlDriveRow.cpp"
