#pragma once

#include "settings/DriveRow.h"

#include <QWidget>
#include <functional>

class ElidedLabel;
class QComboBox;
class QLabel;
class QPushButton;

// One remembered drive in the drives list: icon, name, second line, its three pickers and
// "Forget". It draws a DriveRow and reports the user's choices; it keeps nothing else.
class DriveRowWidget final : public QWidget
{
    Q_OBJECT
public:
    struct Choices {
        std::function<void(const QString& id, std::optional<MountPolicy> policy)> policy;
        std::function<void(const QString& id, AvidPolicy policy)> avid;
        std::function<void(const QString& id, SpotlightPolicy policy)> indexing;
        std::function<void(const QString& id)> forget;
    };

    DriveRowWidget(Choices choices, QWidget* parent = nullptr);

    // Shows `row`; `defaultPolicy` names the plug-in picker's default item.
    // `policyLocked`: the studio sets the plug-in policy; `fromStudio`: the studio's files name
    // the drive, so forgetting it would not last.
    void show(const DriveRow& row, MountPolicy defaultPolicy, bool policyLocked = false,
              bool fromStudio = false);
    QString id() const { return m_row.id; }
    // Draws the texts in the colours that read on the list's selection highlight.
    void setSelected(bool selected);

private:
    void choosePolicy(int index);

    Choices m_choices;
    DriveRow m_row;
    QLabel* m_icon;
    ElidedLabel* m_name;
    ElidedLabel* m_subtitle;
    QComboBox* m_policy;
    QPushButton* m_forget;
    QComboBox* m_avid;
    QComboBox* m_indexing;
    QList<QWidget*> m_secondary; // the second line and the pickers' captions
};
