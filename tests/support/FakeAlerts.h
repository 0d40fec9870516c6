#pragma once

#include "platform/Alerts.h"

#include <QStringList>
#include <functional>

// Alerts answered from a script. Each alert shown is recorded; `whileShown` runs while it is
// "open", as the user's nested event loop would let other work run.
class FakeAlerts final : public Alerts
{
public:
    struct Shown {
        QString title;
        QString info;
        QList<Button> buttons;

        QStringList buttonTitles() const
        {
            QStringList titles;
            for (const Button& button : buttons)
                titles.append(button.title);
            return titles;
        }

        // What Return would answer.
        QString defaultTitle() const
        {
            return buttons.isEmpty() ? QStringLiteral("OK")
                                     : buttons.at(Alerts::defaultButton(buttons)).title;
        }
    };

    QList<Shown> shown;
    // Answers in order; when they run out, the last button (the one that declines) is chosen.
    QList<int> answers;
    std::function<void(const Shown&)> whileShown;

    int run(const QString& title, const QString& info, const QList<Button>& buttons) override
    {
        shown.append({title, info, buttons});
        if (whileShown)
            whileShown(shown.last());
        if (!answers.isEmpty())
            return answers.takeFirst();
        return buttons.isEmpty() ? 0 : int(buttons.size()) - 1;
    }
};
