#pragma once

#include "ActionsBed.h"
#include "FakeSetupDisks.h"
#include "setup/DiskSetup.h"
#include "setup/SetupSheetModel.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The engine with a scripted setup disk service and a template folder of two templates, for the
// setup sheet and its model: one external disk, sdb, is offered; "Card" (one exFAT volume) sorts
// before "Studio" (two volumes) and is chosen first.
struct SheetBed {
    static constexpr qint64 size = 64'000'000'000;
    static inline const QString identity = QStringLiteral("/org/freedesktop/UDisks2/drives/Acme");

    ActionsBed bed;
    FakeSetupDisks disks{bed.scheduler, bed.service, bed.dir.filePath("media")};
    DiskSetup setup{disks, bed.disks, bed.store, bed.media, bed.scheduler};
    QTemporaryDir templates;

    SheetBed()
    {
        // Past the start-up scan: the new volumes are handled like any plugged-in volume.
        bed.scheduler.advance(DiskManager::initialScanWindow);
        FakeDiskService::Disk whole;
        whole.bsdName = QStringLiteral("sdb");
        whole.description->volumeMountable = false;
        bed.service.add(QStringLiteral("sdb"), whole);
        disks.disks = {acme()};
        // The new volumes come up only when the run asks for them (answered by settle()), so
        // that a run is still going after the work due at once has been done.
        disks.automount = false;
        bed.service.mountRoot = bed.dir.filePath("media");
        write("card.json", R"({"name": "Card", "scheme": "EXFAT", "createProject": true,
                               "volumes": [{"name": "{PROJECT}_CARD"}]})");
        write("studio.json", R"({"name": "Studio", "scheme": "APFS", "createProject": false,
                                 "volumes": [{"name": "{PROJECT}_MEDIA"}, {"name": "GFX"}]})");
    }

    static SetupDisks::WholeDisk acme()
    {
        return {QStringLiteral("sdb"), QStringLiteral("Acme Stick"), size, identity, true, {}, {}};
    }

    void write(const QString& file, const QByteArray& content)
    {
        QFile out(templates.filePath(file));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }

    // The form filled in and ready to run: sdb, the first template, the name, ERASE.
    void fill(SetupSheetModel& model, const QString& name = QStringLiteral("P"))
    {
        model.reload();
        settle();
        model.chooseDisk(QStringLiteral("sdb"));
        model.setProjectName(name);
        model.setConfirmation(QStringLiteral("ERASE"));
    }

    // Lets virtual time pass, mounting what the run asks for, until the run has ended (or a
    // minute has passed).
    void settle()
    {
        using namespace std::chrono_literals;
        bed.scheduler.runPending();
        for (auto passed = 0ms; setup.isRunning() && passed < 60s; passed += 100ms) {
            bed.service.answerAll();
            bed.scheduler.advance(100ms);
        }
        bed.scheduler.runPending();
    }
};
