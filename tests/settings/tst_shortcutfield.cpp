/*
 * Checks that each ShortcutField reads and writes exactly one shortcut. get() and label() read
 * from a configuration passed in, and with() returns a changed copy, so the tests chain these
 * calls on plain values without a store.
 */
#include "settings/ShortcutField.h"

#include <QTest>

namespace
{
const HotKeyCombo combo{46, 0x300, "⇧⌘M"};
}

// The recorders' fields: each names one shortcut of the configuration.
class TestShortcutField : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void globalsInOrder()
    {
        QStringList labels;
        for (const ShortcutField& field : ShortcutField::globals())
            labels.append(field.label(AppConfig{}));
        QCOMPARE(labels,
                 (QStringList{"Mount All", "Unmount All", "Eject All", "Show Berthline Window"}));
    }

    void eachGlobalSetsItsOwnField()
    {
        const QList<ShortcutField> fields = ShortcutField::globals();
        for (int i = 0; i < fields.size(); ++i) {
            const AppConfig config = fields.at(i).with(AppConfig{}, combo);
            // The order must match that of globals(), since field i is expected to fill entry i
            // and leave the other three empty.
            const QList<std::optional<HotKeyCombo>> all{
                config.mountAllHotKey, config.unmountAllHotKey, config.ejectAllHotKey,
                config.showWindowHotKey};
            for (int j = 0; j < all.size(); ++j)
                QCOMPARE(all.at(j).has_value(), i == j);
            QCOMPARE(fields.at(i).get(config), combo);
            // Clearing the shortcut must lead back to the default configuration, with no trace of
            // the combo.
            QCOMPARE(fields.at(i).with(config, std::nullopt), AppConfig{});
        }
    }

    void projectField()
    {
        AppConfig config;
        Project a;
        a.name = "Feature";
        Project b;
        config.projects = {a, b};
        const ShortcutField field = ShortcutField::project(b.id);
        // The label is the project's name as it stands, even when empty.
        QCOMPARE(field.label(config), "");
        QCOMPARE(ShortcutField::project(a.id).label(config), "Feature");
        // The field finds its project by ID: only b, at index 1, receives the combo.
        const AppConfig set = field.with(config, combo);
        QCOMPARE(set.projects.at(1).hotKey, combo);
        QVERIFY(!set.projects.at(0).hotKey);
        QCOMPARE(field.get(set), combo);

        // A project deleted meanwhile is not brought back by its recorder.
        const ShortcutField gone = ShortcutField::project(QUuid::createUuid());
        QCOMPARE(gone.with(config, combo), config);
        QVERIFY(!gone.get(config));
    }
};

QTEST_APPLESS_MAIN(TestShortcutField)
#include "tst_shortcutfield.moc"
