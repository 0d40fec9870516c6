#include "ui/settings/SettingsTabs.h"

#include <QLabel>
#include <QVBoxLayout>

namespace
{
// Stands in for a tab that is built elsewhere and not part of this build yet.
QWidget* placeholder(const QString& text, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(text, page);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    return page;
}
} // namespace

namespace SettingsTabs
{

QWidget* drives(Engine&, QWidget* parent)
{
    return placeholder(QStringLiteral("The drives and their plug-in policies are edited here."),
                       parent);
}

QWidget* network(Engine&, QWidget* parent)
{
    return placeholder(QStringLiteral("Network shares are edited here."), parent);
}

} // namespace SettingsTabs
