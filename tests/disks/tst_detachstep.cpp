/*
 * Checks two decisions about removing a drive: which step detaches it, given six yes-or-no facts,
 * and whether the drive may be unplugged once that step is done. Each data function fills the
 * table for the test named like it, and QtTest runs that test once per row. Both functions are
 * called with plain values, so no disk service takes part.
 */
#include "disks/DetachStep.h"

#include <QTest>

Q_DECLARE_METATYPE(DetachStep::Step)

using DetachStep::Step;

class TestDetachStep : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choose_data()
    {
        QTest::addColumn<DetachStep::Drive>("drive");
        QTest::addColumn<Step>("step");
        // canPowerOff, ejectable, mediaRemovable, optical, sharedSlot, loop
        QTest::newRow("USB stick (removable medium): powered down, not ejected")
            << DetachStep::Drive{true, true, true, false, false, false} << Step::powerOff;
        QTest::newRow("USB hard disk (fixed medium)")
            << DetachStep::Drive{true, false, false, false, false, false} << Step::powerOff;
        // Differs from the USB stick row in sharedSlot alone, and that one fact turns powerOff
        // into ejectMedium.
        QTest::newRow("slot of a multi-slot reader: only its card comes out")
            << DetachStep::Drive{true, true, true, false, true, false} << Step::ejectMedium;
        QTest::newRow("USB disc drive: the disc comes out, the drive stays")
            << DetachStep::Drive{true, true, true, true, false, false} << Step::ejectMedium;
        QTest::newRow("internal disc drive")
            << DetachStep::Drive{false, true, true, true, false, false} << Step::ejectMedium;
        QTest::newRow("drive that can only eject")
            << DetachStep::Drive{false, true, true, false, false, false} << Step::ejectMedium;
        // With a shared slot, power-off is ruled out even though canPowerOff is set, and ejectable
        // is false, so no step is left.
        QTest::newRow("slot of a reader that cannot eject is not powered down with the others")
            << DetachStep::Drive{true, false, true, false, true, false} << Step::none;
        QTest::newRow("disk image")
            << DetachStep::Drive{false, false, false, false, false, true} << Step::deleteLoop;
        QTest::newRow("nothing the daemon can do")
            << DetachStep::Drive{false, false, false, false, false, false} << Step::none;
    }

    void choose()
    {
        QFETCH(DetachStep::Drive, drive);
        QFETCH(Step, step);
        QCOMPARE(DetachStep::choose(drive), step);
    }

    void safeToUnplug_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("safe");
        QTest::newRow("powered down") << Step::powerOff << true;
        QTest::newRow("image detached") << Step::deleteLoop << true;
        // An ejected medium leaves the drive itself attached, so the answer is no although the
        // step succeeded.
        QTest::newRow("medium out, drive stays") << Step::ejectMedium << false;
        QTest::newRow("nothing done") << Step::none << false;
    }

    void safeToUnplug()
    {
        QFETCH(Step, step);
        QFETCH(bool, safe);
        QCOMPARE(DetachStep::safeToUnplug(step), safe);
    }
};

// Nothing here needs an event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestDetachStep)
#include "tst_detachstep.moc"
