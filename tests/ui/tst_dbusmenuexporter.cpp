#include "MenuBed.h"
#include "ui/tray/DBusMenuExporter.h"
#include "ui/tray/StatusMenu.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace
{
void settle(MenuBed& bed)
{
    for (int i = 0; i < 3; ++i) {
        bed.settle();
        QCoreApplication::processEvents();
    }
}

// The status menu exported as the tray icon exports it where the host draws the menu.
struct Exported {
    MenuBed& bed;
    StatusMenu menu{bed.engine.state, bed.engine.commands};
    DBusMenuExporter exporter{[this](const DriveCommand& command) { menu.choose(command); }};

    explicit Exported(MenuBed& bed) : bed(bed)
    {
        menu.exportTo([this](const QList<ExportedEntry>& entries) { exporter.show(entries); });
    }

    DBusMenuLayoutItem layout(int depth = -1, const QStringList& names = {}) const
    {
        DBusMenuLayoutItem root;
        exporter.GetLayout(0, depth, names, root);
        return root;
    }

    // The first top-level entry whose label starts with `label`.
    DBusMenuLayoutItem entry(const QString& label) const
    {
        for (const DBusMenuLayoutItem& item : layout().children)
            if (item.properties.value("label").toString().startsWith(label))
                return item;
        return {-1, {}, {}};
    }
};

// A host that keeps its own copy of the menu as GNOME's AppIndicator extension does: changed
// properties apply to the entries it holds; on a new layout it reads every property of the
// entries it has not seen, and only `type` and `children-display` of those it has. It places
// entries as version 46 does: going through the new layout in order, it inserts each new entry at
// its position in the menu it shows, leaves each known one where it stands there (a move is
// lost), and removes the entries that are gone at the end.
struct KeepingHost {
    QHash<int, QVariantMap> entries;
    QList<int> order; // as drawn

    void read(const DBusMenuExporter& exporter)
    {
        DBusMenuLayoutItem root;
        exporter.GetLayout(0, 1, {}, root);
        QHash<int, QVariantMap> next;
        QList<int> left = order;
        for (qsizetype i = 0; i < root.children.size(); ++i) {
            const int id = root.children[i].id;
            if (!left.removeOne(id))
                order.insert(std::min(i, order.size()), id);
        }
        for (const int gone : std::as_const(left))
            order.removeOne(gone);
        for (const DBusMenuLayoutItem& item : root.children) {
            QVariantMap kept = entries.value(item.id, item.properties);
            for (const char* name : {"type", "children-display"}) {
                kept.remove(name);
                if (item.properties.contains(name))
                    kept.insert(name, item.properties.value(name));
            }
            next.insert(item.id, kept);
        }
        entries = next;
    }
    void follow(DBusMenuExporter& exporter)
    {
        read(exporter);
        QObject::connect(&exporter, &DBusMenuExporter::ItemsPropertiesUpdated, &exporter,
                         [this](const DBusMenuItemPropertiesList& updated,
                                const DBusMenuItemRemovedPropertiesList& removed) {
                             for (const DBusMenuItemProperties& item : updated)
                                 if (entries.contains(item.id))
                                     for (auto it = item.properties.cbegin();
                                          it != item.properties.cend(); ++it)
                                         entries[item.id].insert(it.key(), it.value());
                             for (const DBusMenuItemRemovedProperties& item : removed)
                                 for (const QString& name : item.names)
                                     entries[item.id].remove(name);
                         });
        QObject::connect(&exporter, &DBusMenuExporter::LayoutUpdated, &exporter,
                         [this, &exporter] { read(exporter); });
    }
};

QList<ExportedEntry> entries(const QStringList& described)
{
    QList<ExportedEntry> made;
    for (const QString& text : described) {
        const QStringList parts = text.split(u'|');
        ExportedEntry entry;
        entry.key = parts.value(0);
        if (entry.key == QLatin1String("separator"))
            entry.kind = ExportedEntry::Kind::separator;
        entry.text = parts.value(1);
        entry.enabled = parts.value(2) == QLatin1String("1");
        made.append(entry);
    }
    return made;
}

int toggle(const DBusMenuLayoutItem& item)
{
    return item.properties.value("toggle-state", 99).toInt();
}
} // namespace

// What a tray host that draws the menu itself gets: every entry from the start, projects and
// drives as checkmark entries (a partly mounted project indeterminate), their pills and
// alternates as entries after them, no submenu, the shortcuts as shortcuts only; clicks that do
// what the rich rows do; changes of state sent as changed properties of the same entries, other
// changes as a new layout.
class TestDBusMenuExporter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void menuFromTheStart()
    {
        MenuBed bed;
        const Drive a = bed.local("A", "sda1", false);
        const Drive b = bed.local("Day_1", "sdb1", true);
        const Project project = MenuBed::project("Feature", {a.id, b.id});
        bed.configure([&](AppConfig& c) {
            c.projects = {project};
            c.unmountAllHotKey = HotKeyCombo{0x20, 0x300, QStringLiteral("\u21e7\u2318U")};
        });
        Exported e(bed);

        QStringList shown;
        for (const DBusMenuLayoutItem& item : e.layout().children) {
            QString text = item.properties.value("type").toString() == "separator"
                               ? QStringLiteral("---")
                               : item.properties.value("label").toString();
            if (item.properties.contains("toggle-state"))
                text.prepend(QStringLiteral("[%1] ").arg(toggle(item)));
            for (const DBusMenuLayoutItem& child : item.children)
                text += " [" + child.properties.value("label").toString() + "]";
            shown.append(text);
        }
        QCOMPARE(shown, (QStringList{"Projects", "[-1] Feature    1 of 2 mounted", "Mount Feature",
                                     "Unmount Feature", "---", "Drives",
                                     "[0] A    not mounted \u00b7 1.0 GB", "Eject A",
                                     "[1] Day__1    mounted", "Eject Day__1", "---", "Mount All",
                                     "Unmount All", "Eject All (safe to unplug)", "---",
                                     "Open Berthline Window", "Settings\u2026", "Quit Berthline"}));
    }

    void shortcutsAndDepth()
    {
        MenuBed bed;
        bed.configure([&](AppConfig& c) {
            c.unmountAllHotKey = HotKeyCombo{0x20, 0x300, QStringLiteral("\u21e7\u2318U")};
        });
        Exported e(bed);
        QCOMPARE(e.entry("Unmount All").properties.value("shortcut").value<QList<QStringList>>(),
                 (QList<QStringList>{{"Shift", "Super", "U"}}));
        QCOMPARE(e.entry("Quit").properties.value("shortcut").value<QList<QStringList>>(),
                 (QList<QStringList>{{"Control", "Q"}}));
        QVERIFY(!e.entry("Mount All").properties.contains("shortcut"));
        // A host may ask for the top level alone, and for some properties only.
        const DBusMenuLayoutItem top = e.layout(0, {"label"});
        QVERIFY(top.children.isEmpty());
        const DBusMenuLayoutItem labels = e.layout(1, {"label"});
        QVERIFY(!labels.children.isEmpty());
        QCOMPARE(labels.children.first().properties.keys(), QStringList{"label"});
    }

    // Every entry that stays and changes reaches a host that keeps its copy, whether or not the
    // menu's shape changed with it (an eject takes a drive's entries away and changes the rest).
    void hostsKeepingTheirCopyStayTrue_data()
    {
        // Each entry as "key|label|enabled"; a key "separator" is a separator.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("newLayout");
        QTest::newRow("same shape")
            << QStringList{"drive:1|Grade    ejecting\u2026|0", "command:1|Mount All|1"}
            << QStringList{"drive:1|Grade    mounted|1", "command:1|Mount All|0"} << false;
        QTest::newRow("an entry gone, the others changed")
            << QStringList{"drive:1|Grade    ejecting\u2026|0", "drive:2|Media    mounted|1",
                           "command:1|Mount All|1", "command:2|Unmount|0"}
            << QStringList{"drive:2|Media    not mounted|1", "command:1|Mount All|0",
                           "command:2|Unmount|1"}
            << true;
        QTest::newRow("an entry added, the others changed")
            << QStringList{"drive:2|Media    mounted|1", "command:2|Unmount|0"}
            << QStringList{"drive:2|Media    unmounting\u2026|0", "drive:1|Grade    mounted|1",
                           "command:2|Unmount|1"}
            << true;
        QTest::newRow("a separator added, the next entry changed")
            << QStringList{"drive:2|Media    mounted|1", "command:1|Mount All|1"}
            << QStringList{"drive:2|Media    mounted|1", "separator||1", "command:1|Mount All|0"}
            << true;
        QTest::newRow("an entry moved up")
            << QStringList{"drive:1|Extra01|1", "drive:2|Extra02|1", "drive:9|Extra09|1",
                           "command:1|Mount All|1"}
            << QStringList{"drive:9|Extra09|1", "drive:1|Extra01|1", "drive:2|Extra02|1",
                           "command:1|Mount All|1"}
            << true;
        QTest::newRow("commands folded away as a drive is added")
            << QStringList{"drive:1|Cards|1", "eject:1|Eject Cards|1", "drive:2|Media|1",
                           "eject:2|Eject Media|1", "command:1|Mount All|1"}
            << QStringList{"drive:1|Cards|1", "drive:2|Media|1", "drive:3|Rushes|1",
                           "command:1|Mount All|1"}
            << true;
        QTest::newRow("entries swapped, one changed")
            << QStringList{"drive:1|Cards    mounted|1", "drive:2|Media    mounted|1"}
            << QStringList{"drive:2|Media    not mounted|1", "drive:1|Cards    mounted|1"} << true;
    }
    void hostsKeepingTheirCopyStayTrue()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, newLayout);
        DBusMenuExporter exporter([](const DriveCommand&) {});
        exporter.show(entries(before));
        KeepingHost host;
        host.follow(exporter);
        QSignalSpy layouts(&exporter, &DBusMenuExporter::LayoutUpdated);
        exporter.show(entries(after));
        QCOMPARE(layouts.isEmpty(), !newLayout);

        DBusMenuLayoutItem truth;
        exporter.GetLayout(0, 1, {}, truth);
        QCOMPARE(host.order.size(), truth.children.size());
        for (qsizetype i = 0; i < truth.children.size(); ++i) {
            QCOMPARE(host.order[i], truth.children[i].id);
            QCOMPARE(host.entries.value(truth.children[i].id), truth.children[i].properties);
        }
    }

    // A drive folded into a submenu (and out of it again) is a new entry there, not one moved.
    void anEntryChangingItsParentTakesANewId()
    {
        DBusMenuExporter exporter([](const DriveCommand&) {});
        const auto idOf = [&exporter](const QString& label) {
            DBusMenuLayoutItem root;
            exporter.GetLayout(0, -1, {"label"}, root);
            QList<DBusMenuLayoutItem> items = root.children;
            while (!items.isEmpty()) {
                const DBusMenuLayoutItem item = items.takeFirst();
                if (item.properties.value("label").toString() == label)
                    return item.id;
                items += item.children;
            }
            return -1;
        };
        const QList<ExportedEntry> flat = entries({"drive:1|Cards|1", "drive:2|Media|1"});
        QList<ExportedEntry> folded = entries({"drive:1|Cards|1", "more|More Drives|1"});
        folded[1].children = entries({"drive:2|Media|1"});

        exporter.show(flat);
        const int cards = idOf("Cards");
        const int flatMedia = idOf("Media");
        exporter.show(folded);
        QCOMPARE(idOf("Cards"), cards);
        const int foldedMedia = idOf("Media");
        QVERIFY(foldedMedia != -1);
        QVERIFY(foldedMedia != flatMedia);
        exporter.show(flat);
        QCOMPARE(idOf("Cards"), cards);
        QVERIFY(idOf("Media") != foldedMedia);
    }

    void clicksAndUpdates()
    {
        MenuBed bed;
        const Drive a = bed.local("A", "sda1", false);
        bed.configure([&](AppConfig& c) { c.projects = {MenuBed::project("Feature", {a.id})}; });
        Exported e(bed);
        QSignalSpy layouts(&e.exporter, &DBusMenuExporter::LayoutUpdated);
        QSignalSpy properties(&e.exporter, &DBusMenuExporter::ItemsPropertiesUpdated);
        const DBusMenuLayoutItem row = e.entry("A    ");
        const int projectRow = e.entry("Feature    ").id;
        QCOMPARE(toggle(row), 0);

        // A click on the drive's entry mounts it; the answer ticks the same entries.
        e.exporter.Event(row.id, "clicked", QDBusVariant(0), 0);
        settle(bed);
        QVERIFY(bed.request("sda1"));
        bed.answer("sda1");
        settle(bed);
        QCOMPARE(e.entry("A    ").id, row.id);
        QCOMPARE(toggle(e.entry("A    ")), 1);
        QCOMPARE(toggle(e.entry("Feature    ")), 1);
        QCOMPARE(e.entry("Feature    ").id, projectRow);
        QVERIFY(!properties.isEmpty());
        QCOMPARE(layouts.size(), 0);

        // A click on the project's entry turns it off.
        e.exporter.Event(projectRow, "clicked", QDBusVariant(0), 0);
        settle(bed);
        QVERIFY(bed.request("sda1"));

        // A drive plugged in: a new layout, the entries that stay keep their ids.
        bed.local("B", "sdb1", false);
        settle(bed);
        QVERIFY(!layouts.isEmpty());
        QCOMPARE(e.entry("A    ").id, row.id);
        QVERIFY(e.entry("B    ").id > 0);

        // Unknown ids do nothing.
        const int before = int(bed.service.pending.size());
        e.exporter.Event(99999, "clicked", QDBusVariant(0), 0);
        QCOMPARE(e.exporter.EventGroup({{99999, "clicked", QDBusVariant(0), 0}}),
                 QList<int>{99999});
        settle(bed);
        QCOMPARE(int(bed.service.pending.size()), before);
    }
};

QTEST_MAIN(TestDBusMenuExporter)
#include "tst_dbusmenuexporter.moc"
