#pragma once

#include <QDialog>

class DiskSetup;
class DriveActions;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class SetupSheetModel;
class Workspace;

// The drive setup sheet: erases a whole external disk and builds it from a template, drawn from
// its model at every change. A run outlives the sheet: closed while a run goes, the sheet stays
// (hidden, so that opening it again shows the run) until the run ends, which a notification then
// announces. Closed at any other time it is gone, and the next one starts empty.
class SetupSheet final : public QDialog
{
    Q_OBJECT
public:
    // Takes the model over.
    SetupSheet(SetupSheetModel* model, Workspace& workspace, QWidget* parent);

    // Opens the sheet on `parent` (the settings window), window-modal, or brings forward the
    // one already there, with the templates of the user's folder and then the studio's. None when
    // the program offers no drive setup (no `setup`).
    static SetupSheet* open(DiskSetup* setup, DriveActions& actions, Workspace& workspace,
                            QWidget* parent);
    // The same with the templates of `templateFolder` and `studioTemplateFolders`.
    static SetupSheet* open(DiskSetup& setup, DriveActions& actions, Workspace& workspace,
                            QWidget* parent, const QString& templateFolder,
                            const QStringList& studioTemplateFolders = {});

    SetupSheetModel& model() const { return *m_model; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLayout* buildForm();
    QLayout* buildButtons();
    void render();
    void renderLog();
    void letGoUnlessRunning();

    SetupSheetModel* m_model;
    Workspace& m_workspace;

    QFormLayout* m_form = nullptr;
    QWidget* m_formBox = nullptr;
    QComboBox* m_disk = nullptr;
    QLabel* m_contents = nullptr;
    QComboBox* m_template = nullptr;
    QLineEdit* m_project = nullptr;
    QLabel* m_willCreate = nullptr;
    QLineEdit* m_confirmation = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_refresh = nullptr;
    QProgressBar* m_spinner = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_run = nullptr;
    qsizetype m_logShown = 0;
};
