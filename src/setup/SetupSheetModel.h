#pragma once

#include "setup/DriveTemplate.h"
#include "setup/PhysicalDisk.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

class DiskSetup;
class DriveActions;

// What the drive setup sheet shows and does, without the widgets: the choices the user made, the
// rule that allows the erase, the final question, the run with its log, and the outcome. A sheet
// starts empty; the widget draws it again at every `changed()`.
class SetupSheetModel : public QObject
{
    Q_OBJECT
public:
    enum class Phase {
        idle,     // filling in the form
        running,  // a run is going: nothing may be changed
        failed,   // the run ended with `error()`; the form is usable again as it was
        finished, // the run succeeded: the sheet can only be closed
    };

    // Which controls take input, and what the close button says.
    struct Controls {
        bool form = false;
        bool refresh = false;
        bool close = false;
        bool run = false;
        bool spinner = false;
        QString closeTitle;

        friend bool operator==(const Controls&, const Controls&) = default;
    };

    // One entry of a picker: what it shows and the id it stands for (none for "Choose…").
    struct Item {
        QString label;
        std::optional<QString> id;

        friend bool operator==(const Item&, const Item&) = default;
    };

    SetupSheetModel(DiskSetup& setup, DriveActions& actions,
                    QString templateFolder = DriveTemplate::folder(),
                    QStringList studioTemplateFolders = {}, QObject* parent = nullptr);

    // The rules, as plain functions.
    // The project name as the run uses it: spaces and tabs removed at both ends, nothing else.
    static QString trimmedName(const QString& name);
    // Disk and template chosen, a project name that is not blank, and ERASE typed exactly.
    static bool inputsReady(bool disk, bool tmpl, const QString& projectName,
                            const QString& confirmation);
    static Controls controls(Phase phase, bool inputsReady);
    static QString diskLabel(const PhysicalDisk& disk);
    static QString templateLabel(const DriveTemplate& tmpl);
    // The volumes the template will create for `projectName` as typed, each named as its file
    // system will store it; "{PROJECT}" stays (uncut) while the name is blank.
    static QStringList willCreate(const DriveTemplate& tmpl, const QString& projectName);
    // Why the template cannot be run with this project name (names that the file system cuts
    // to the same label); none while the name is blank.
    static std::optional<QString> nameProblem(const DriveTemplate& tmpl,
                                              const QString& projectName);
    // The notification that tells how a run ended when nobody is watching the sheet any more.
    static std::pair<QString, QString> outcomeNotice(const PhysicalDisk& disk,
                                                     const QString& project, const QStringList& log,
                                                     const std::optional<QString>& message);

    // The state.
    Phase phase() const { return m_phase; }
    const QList<PhysicalDisk>& disks() const { return m_disks; }
    const QList<DriveTemplate>& templates() const { return m_templates; }
    const std::optional<QString>& diskID() const { return m_diskID; }
    const std::optional<QString>& templateID() const { return m_templateID; }
    const QString& projectName() const { return m_projectName; }
    const QString& confirmation() const { return m_confirmation; }
    const QStringList& log() const { return m_log; }
    const std::optional<QString>& error() const { return m_error; }
    const QString& templateFolder() const { return m_templateFolder; }

    // What follows from it.
    // The chosen disk while it is listed; the chosen template while it exists.
    std::optional<PhysicalDisk> disk() const;
    std::optional<DriveTemplate> chosenTemplate() const;
    bool canRun() const { return controls().run; }
    Controls controls() const;
    QList<Item> diskItems() const;
    QList<Item> templateItems() const;
    // "Currently contains: …", or none when the chosen disk holds no known volume.
    std::optional<QString> currentContents() const;
    // None while no template is chosen.
    std::optional<QStringList> willCreate() const;
    // The chosen template's name problem with the typed project name; the run waits for a fix.
    std::optional<QString> nameProblem() const;

    // The user's input; ignored while the form is disabled.
    void chooseDisk(const std::optional<QString>& id);
    void chooseTemplate(const std::optional<QString>& name);
    void setProjectName(const QString& name);
    void setConfirmation(const QString& text);

    // Templates again (at once), then the disks (a moment later). Keeps the choices made.
    void reload();
    // Asks the final question and, on "Erase", starts the run.
    void start();

    // Whether a sheet shows this model; a run that ends unseen is announced by a notification.
    void setShown(bool shown) { m_shown = shown; }

Q_SIGNALS:
    void changed();
    // A run ended (after `changed()`).
    void runEnded();

private:
    void setInput(const std::function<void()>& change);
    void ended(const std::optional<QString>& message);

    DiskSetup& m_setup;
    DriveActions& m_actions;
    QString m_templateFolder;
    QStringList m_studioTemplateFolders;

    QList<PhysicalDisk> m_disks;
    QList<DriveTemplate> m_templates;
    std::optional<QString> m_diskID;
    std::optional<QString> m_templateID;
    QString m_projectName;
    QString m_confirmation;
    Phase m_phase = Phase::idle;
    QStringList m_log;
    std::optional<QString> m_error;

    int m_listing = 0; // the newest disk listing asked for: older answers are stale
    bool m_shown = false;
};
