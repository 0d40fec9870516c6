/*
 * Turns the command line into a StartMode value; text to print and the exit status are stored in
 * it, not acted on here. decide() settles the kinds in a fixed order, list, help, version, then a
 * normal start, and each early return leaves the later fields at their defaults. handOver() and
 * ignoredNotice() then derive their answers from the stored fields alone.
 */
#include "app/StartMode.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace
{

const QString listArgument = QStringLiteral("--list");

void describe(QCommandLineParser& parser, const QCommandLineOption& list,
              const QCommandLineOption& background, const QCommandLineOption& wait)
{
    parser.setApplicationDescription(
        QStringLiteral("Mounts, unmounts and powers down external drives and NAS shares from "
                       "the tray.\nWith URLs (berthline://mount/NAME, unmount/NAME, toggle/NAME, "
                       "eject/DRIVE, mount-all, unmount-all, eject-all) it hands them to the "
                       "running instance."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(list);
    parser.addOption(background);
    parser.addOption(wait);
    // Serves the help text only: the parser collects positional arguments whether or not they are
    // declared.
    parser.addPositionalArgument(QStringLiteral("urls"), QStringLiteral("berthline:// URLs."),
                                 QStringLiteral("[URL...]"));
}

} // namespace

StartMode StartMode::decide(const QStringList& arguments, const QString& version)
{
    StartMode mode;
    // The list mode wins wherever the argument stands, even after "--", so that scripts written
    // against the plain rule keep working.
    if (arguments.mid(1).contains(listArgument)) {
        mode.kind = Kind::list;
        // Looked for only beside --list. Without it, --stable is not a declared option and ends up
        // among the ignored ones.
        mode.stable = arguments.mid(1).contains(QStringLiteral("--stable"));
        return mode;
    }

    // Option names are declared without their dashes, hence mid(2): "--list" becomes "list". A
    // plain --list has already returned above, so this declaration is there for the help text.
    const QCommandLineOption list(listArgument.mid(2),
                                  QStringLiteral("Print the external drives and exit; with "
                                                 "--stable, each drive's path in the Volumes "
                                                 "folder in place of its mount point."));
    const QCommandLineOption background(
        backgroundArgument().mid(2),
        QStringLiteral("Start in the tray without opening the control window (the login item "
                       "uses this)."));
    const QCommandLineOption wait(
        QStringLiteral("wait"),
        QStringLiteral("Wait until the URLs' commands have finished; print the alerts they "
                       "raised on standard error; exit 0 when nothing failed, 1 when an action "
                       "failed, 2 when a URL was not understood, 3 when Berthline could not be "
                       "reached or started."));
    QCommandLineParser parser;
    describe(parser, list, background, wait);
    // Unknown options make parse() answer false but the rest is still read: they are ignored.
    const bool understood = parser.parse(arguments);
    mode.ignored = parser.unknownOptionNames();
    // The parser reports bare names, so the dashes are put back by length: "x" becomes "-x" and
    // "colour" becomes "--colour". Letters run together after one dash count as separate options,
    // so an unknown "-ab" is listed as "-a" and "-b".
    for (QString& name : mode.ignored)
        name.prepend(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"));
    if (!understood && mode.ignored.isEmpty()) {
        // The other complaint the parser has: a value given to one of our flags ("--wait=5").
        for (const QString& argument : arguments.mid(1)) {
            // Everything after "--" is positional, so a "--wait=5" found there is not a flag with
            // a value.
            if (argument == u"--")
                break;
            if (argument.startsWith(u"--") && argument.contains(u'='))
                mode.ignored << argument;
        }
    }

    // parse(), unlike process(), neither prints nor exits, so help and version are handled here.
    // Help is tested first and wins when both are given.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        mode.kind = Kind::help;
        mode.output = parser.helpText();
        // Without an application object Qt cannot know the program's name.
        const QString program =
            arguments.isEmpty() ? QStringLiteral("berthline") : QFileInfo(arguments[0]).fileName();
        mode.output.replace(QStringLiteral("<executable_name>"), program);
        return mode;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        mode.kind = Kind::version;
        mode.output = QStringLiteral("berthline %1\n").arg(version);
        return mode;
    }

    mode.background = parser.isSet(background);
    mode.wait = parser.isSet(wait);
    mode.urls = parser.positionalArguments();
    if (mode.wait && mode.urls.isEmpty()) {
        // A script whose URL variable came out empty must not open the control window instead.
        mode.kind = Kind::usage;
        mode.output = QStringLiteral("berthline: --wait needs at least one URL\n");
        // The same number as InstanceClient::notUnderstood, so a script sees one status for a
        // missing URL and for one that was not understood.
        mode.exitStatus = 2;
    }
    return mode;
}

// URLs take precedence over the background flag: a background start with URLs still hands them
// over. Without URLs, a background start asks nothing of the running instance, and a plain one
// asks for its window.
StartMode::HandOver StartMode::handOver() const
{
    if (!urls.isEmpty())
        return HandOver::open;
    return background ? HandOver::nothing : HandOver::activate;
}

QString StartMode::ignoredNotice() const
{
    if (ignored.isEmpty())
        return {};
    // Both values go into one arg() call, which fills the places in a single pass, so a "%1"
    // inside a mistyped option is printed as it stands. One option gives "unknown option -x", two
    // give "unknown options -x --colour".
    return QStringLiteral("berthline: ignoring unknown option%1 %2\n")
        .arg(ignored.size() == 1 ? QString() : QStringLiteral("s"), ignored.join(u' '));
}
