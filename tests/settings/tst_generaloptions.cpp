/*
 * Tests the texts and rules behind the general options: the titles of choices, how a typed volumes
 * folder becomes a stored setting, and what state follows from switching the login item. The
 * folder rule is a plain function from typed text to an optional string. The login rule works
 * through a LoginService of callbacks, which FakeLogin supplies so that a test can decide on
 * success or failure and see which requests were made.
 */
#include "settings/GeneralOptions.h"

#include <QTest>

Q_DECLARE_METATYPE(GeneralOptions::LoginState)

namespace
{
// A login-item service that succeeds or fails as told and keeps its state.
struct FakeLogin {
    bool enabled = false;
    bool fails = false;
    QStringList calls;

    // The callbacks hold a pointer to this object, so it has to outlive the service. On failure
    // they write the reason through error and leave enabled as it was; the request is logged
    // either way.
    GeneralOptions::LoginService service()
    {
        auto change = [this](bool on, QString* error) {
            calls.append(on ? "enable" : "disable");
            if (fails) {
                *error = "Permission denied";
                return false;
            }
            enabled = on;
            return true;
        };
        return {[change](QString* e) { return change(true, e); },
                [change](QString* e) { return change(false, e); }, [this] { return enabled; },
                "/home/editor/.config/autostart"};
    }
};
} // namespace

// The general tab's texts and its login-item rule.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestGeneralOptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void titles()
    {
        QCOMPARE(GeneralOptions::title(MountPolicy::mountNormally), "Mount normally");
        QCOMPARE(GeneralOptions::title(MountPolicy::dontAutoMount), "Don't auto-mount");
        QCOMPARE(GeneralOptions::title(MountPolicy::ask), "Ask");
        QCOMPARE(GeneralOptions::title(MenuLayout::flat), "Projects, then all drives");
        QCOMPARE(GeneralOptions::title(MenuLayout::grouped), "Grouped by project");
    }

    void volumesFolderSetting_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("stored");
        using Stored = std::optional<QString>;
        // An empty stored string stands for the default folder, while an empty optional, Stored(),
        // means the text was refused.
        QTest::newRow("the default") << "~/Volumes" << Stored(QString());
        QTest::newRow("the default with a slash") << "~/Volumes/" << Stored(QString());
        QTest::newRow("empty") << "  " << Stored(QString());
        QTest::newRow("under home") << "~/Media Links" << Stored("~/Media Links");
        QTest::newRow("absolute, trimmed") << " /srv/Volumes/ " << Stored("/srv/Volumes");
        QTest::newRow("relative") << "Volumes" << Stored();
        QTest::newRow("another user's home") << "~bob/Volumes" << Stored();
    }

    void volumesFolderSetting()
    {
        QFETCH(QString, typed);
        QTEST(GeneralOptions::volumesFolderSetting(typed), "stored");
        // The way back: an empty setting is shown as the default folder. This check doesn't depend
        // on the row.
        QCOMPARE(GeneralOptions::volumesFolderText(QString()), QStringLiteral("~/Volumes"));
    }

    void setLogin_data()
    {
        QTest::addColumn<bool>("enabledBefore");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("request");
        QTest::addColumn<GeneralOptions::LoginState>("state");
        // The service's own reason, Permission denied, sits inside a longer text that also names
        // the folder given by the service.
        const QString error = "Couldn't change login item: Permission denied. Check that "
                              "/home/editor/.config/autostart can be written.";
        QTest::newRow("turn on") << false << false << true
                                 << GeneralOptions::LoginState{true, std::nullopt};
        QTest::newRow("turn off") << true << false << false
                                  << GeneralOptions::LoginState{false, std::nullopt};
        // The resulting state is the service's real one, not the requested one, so a failed
        // request for on ends as off.
        QTest::newRow("turning on fails: back off, with the reason")
            << false << true << true << GeneralOptions::LoginState{false, error};
        QTest::newRow("turning off fails: still on, with the reason")
            << true << true << false << GeneralOptions::LoginState{true, error};
    }
    void setLogin()
    {
        QFETCH(bool, enabledBefore);
        QFETCH(bool, fails);
        QFETCH(bool, request);
        QFETCH(GeneralOptions::LoginState, state);
        FakeLogin login{enabledBefore, fails, {}};
        QCOMPARE(GeneralOptions::setLogin(login.service(), request), state);
        // One request: showing the real state again asks the service for nothing more.
        QCOMPARE(login.calls, QStringList{request ? "enable" : "disable"});
    }
};

// No application object is created, so the functions tested here have to work without one.
QTEST_APPLESS_MAIN(TestGeneralOptions)
#include "tst_generaloptions.moc"
