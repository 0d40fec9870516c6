#pragma once

#include <QString>
#include <optional>

class PrivateDesktop;

// The program's StatusNotifierItem as a tray host reaches it over the session's bus, and its
// exported menu, read and clicked exactly as hosts do: the layout fetched with no AboutToShow
// first. The calls go through gdbus, whose text form of the replies a test can read.
class TrayItem
{
public:
    explicit TrayItem(const PrivateDesktop& desktop) : m_desktop(desktop) {}

    // Finds the item the watcher has registered; false while there is none.
    bool find();

    // The whole menu as the host gets it (one entry per "(id, {...}").
    QString layout() const;
    // The first entry whose label starts with `label`: its id and its properties' text.
    struct Entry {
        int id = -1;
        QString properties;
        bool checked() const { return properties.contains(QLatin1String("'toggle-state': <1>")); }
    };
    std::optional<Entry> entry(const QString& label) const;

    // The bus name the item registered with.
    QString service() const { return m_service; }

    bool click(int id) const;
    // The host's left click, at the screen place (x, y); 0, 0 where a host does not say.
    bool activate(int x = 0, int y = 0) const;
    // What KDE's hosts send before a click and before they open the menu they draw.
    bool provideActivationToken(const QString& token) const;
    // A property of the item as gdbus prints it ("<'berthline'>"); empty when unreadable.
    QString property(const QString& name) const;

private:
    std::optional<QString> call(const QString& path, const QString& method,
                                const QStringList& arguments) const;

    const PrivateDesktop& m_desktop;
    QString m_service;
    QString m_path;
};
