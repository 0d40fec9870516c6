#pragma once

#include <QString>
#include <QStringList>

// How this start of `berthline` runs, decided from the arguments alone, before any application
// object exists. Whether a `run` start becomes the main instance or hands over to a running one is
// decided later by the session bus (who owns the application id).
struct StartMode {
    enum class Kind {
        list,    // print the external drives and exit
        help,    // print `output` on standard output and exit 0
        version, // print `output` on standard output and exit 0
        usage,   // print `output` on standard error and exit with `exitStatus`
        run      // the tray application, or a hand-over to the running one
    };
    // What a start that finds an instance already running asks of it.
    enum class HandOver {
        open,     // hand the URLs over
        activate, // show the control window
        nothing   // a background start has nothing to hand over
    };

    Kind kind = Kind::run;
    bool background = false; // started by the login item, or in the background by `--wait`
    bool wait = false;       // `--wait`: answer the caller when the commands have finished
    bool stable = false;     // `--list --stable`: stable paths in place of mount points
    QStringList urls;        // every argument that is not an option, in order
    QStringList ignored;     // unknown options, as typed
    QString output;          // the help, version or usage text
    int exitStatus = 0;

    // The argument that the login item's Exec line carries: start in the tray, no window.
    static QString backgroundArgument() { return QStringLiteral("--background"); }

    // `arguments` as main() receives them, the program name first.
    static StartMode decide(const QStringList& arguments, const QString& version);

    // The main instance opens its control window only for a plain start by the user; a start
    // from the login item or one carrying URLs opens none.
    bool opensControlWindow() const { return !background && !wait && urls.isEmpty(); }
    HandOver handOver() const;
    // One line for standard error naming the ignored options; empty when none was ignored.
    QString ignoredNotice() const;
};
