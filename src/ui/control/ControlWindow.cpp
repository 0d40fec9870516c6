/*
 * Builds a fixed column of heading, summary line and explanatory text. The summary is the one part
 * that changes later, through setSummary(); it starts out empty. The labels are children of the
 * window, which deletes them with itself.
 */
#include "ui/control/ControlWindow.h"

#include <QLabel>
#include <QVBoxLayout>

ControlWindow::ControlWindow(QWidget* parent) : QWidget(parent), m_summary(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Berthline"));
    // Closing this window, even as the last one open, must not end the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* heading = new QLabel(QStringLiteral("Projects and drives"), this);
    QFont font = heading->font();
    // Scaled from the label's own font, so a 10 pt font gives a 13 pt heading.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);

    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_summary);

    auto* coming = new QLabel(
        QStringLiteral("Each project will be shown here as a card with its drives, to switch on "
                       "and off as a unit, and every connected drive as a row with its space, "
                       "mount state and Avid media. Until then, use the tray menu."),
        this);
    coming->setWordWrap(true);
    coming->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(coming);
    layout->addStretch();
    resize(460, 220);
}

void ControlWindow::setSummary(const QString& summary)
{
    m_summary->setText(summary);
}

#include "moc_ControlWindow.cpp"
