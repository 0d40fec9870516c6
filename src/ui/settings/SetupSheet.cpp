/*
 * Draws the drive setup sheet and passes what the user does to SetupSheetModel, which holds the
 * state. Typed text, choices and button presses go to the model; its changed signal leads to
 * render(), which redraws the whole sheet from it. The static open() brings an existing sheet
 * forward or creates one. Hiding a sheet disposes of it, except during a run: then it stays alive,
 * hidden, until the run ends or it is opened again.
 */
#include "ui/settings/SetupSheet.h"

#include "actions/DriveActions.h"
#include "platform/Workspace.h"
#include "setup/DiskSetup.h"
#include "setup/DriveTemplate.h"
#include "setup/SetupSheetModel.h"
#include "ui/UiLog.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace
{
// This name is also the key by which open() finds a sheet that already exists under the parent.
const QString sheetName = QStringLiteral("setupSheet");
const QColor red(0xd0, 0x21, 0x1c);

QFont caption(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

// The fixed-width font takes its size from the application's default font, so that it matches the
// text around it: with a default of 10 points it is 8.5 when small and 10 otherwise.
QFont monospaced(bool small)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(QFont().pointSizeF() * (small ? 0.85 : 1.0));
    return font;
}

QLabel* label(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    // Names come from disks and hand-written templates: never read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

void paint(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// Replaces the entries only when they differ, so that an open popup and the choice survive
// the frequent redraws of a run.
void showItems(QComboBox* combo, const QList<SetupSheetModel::Item>& items,
               const std::optional<QString>& chosen)
{
    // The counts are compared first, which keeps items.at(i) in range, and the loop ends at the
    // first difference. An item without an id is compared as an empty string, the form in which it
    // is stored below.
    bool same = combo->count() == items.size();
    for (int i = 0; same && i < combo->count(); ++i)
        same = combo->itemText(i) == items.at(i).label &&
               combo->itemData(i) == QVariant(items.at(i).id.value_or(QString()));
    if (!same) {
        const QSignalBlocker blocker(combo);
        combo->clear();
        for (const SetupSheetModel::Item& item : items)
            combo->addItem(item.label, item.id.value_or(QString()));
    }
    // A choice that is not listed (a disk unplugged meanwhile) shows as "Choose…".
    const int index = chosen ? combo->findData(*chosen) : 0;
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(index < 0 ? 0 : index);
}

// Setting the text moves the cursor to the end. As each typed character comes back through the
// model and render(), an unchanged field is left alone so that the cursor stays in place.
void showText(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

// Entry 0 is the "Choose…" line and -1 means no entry; both give no id. From index 1 on, the id
// stored with the entry is returned.
std::optional<QString> chosenID(const QComboBox* combo, int index)
{
    const QString id = combo->itemData(index).toString();
    return index <= 0 ? std::nullopt : std::optional<QString>(id);
}
} // namespace

// The sheet becomes the model's parent and so its owner. All widgets are built before the signals
// are connected, because render() touches nearly every one of them.
SetupSheet::SetupSheet(SetupSheetModel* model, Workspace& workspace, QWidget* parent)
    : QDialog(parent), m_model(model), m_workspace(workspace)
{
    m_model->setParent(this);
    setObjectName(sheetName);
    setWindowTitle(QStringLiteral("Set Up a New Drive"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(560);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* title = label(QStringLiteral("Set Up a New Drive"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
    auto* about = label(QStringLiteral("Erases a whole external disk and creates the volumes, "
                                       "folders, and settings from a template. Internal disks "
                                       "are never listed."),
                        this);
    paint(about, QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    layout->addWidget(about);

    auto* box = new QGroupBox(this);
    // Installing the layout makes the group box the parent of the form's widgets. Disabling the
    // box in render() therefore disables every field at once.
    box->setLayout(buildForm());
    m_formBox = box;
    layout->addWidget(box);

    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("log"));
    m_log->setReadOnly(true);
    m_log->setFixedHeight(120);
    m_log->setFont(monospaced(true));
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_log->document()->setDocumentMargin(6);
    m_log->setStyleSheet(QStringLiteral("QPlainTextEdit { background: palette(base); border: 1px "
                                        "solid palette(mid); border-radius: 6px; }"));
    layout->addWidget(m_log);

    m_error = label({}, this);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setFont(caption(m_error->font()));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    paint(m_error, QPalette::WindowText, red);
    layout->addWidget(m_error);

    layout->addLayout(buildButtons());

    connect(m_model, &SetupSheetModel::changed, this, &SetupSheet::render);
    // A sheet hidden during a run was kept for the run's sake and can go now. A visible one stays,
    // so that the outcome can be read.
    connect(m_model, &SetupSheetModel::runEnded, this, [this] {
        if (!isVisible())
            letGoUnlessRunning();
    });
    // The parent is watched for being hidden; eventFilter() reacts to it.
    if (parent)
        parent->installEventFilter(this);
    render();
}

// Creates the input fields and ties each to its setter in the model. The fields listen to
// activated and textEdited, which Qt emits for the user's actions but not for values set by code.
// So render() can fill them without feeding its own values back to the model.
QLayout* SetupSheet::buildForm()
{
    m_form = new QFormLayout;
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    m_disk = new QComboBox(this);
    m_disk->setObjectName(QStringLiteral("disk"));
    // Long model names must not widen the sheet.
    m_disk->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_disk->setMinimumContentsLength(20);
    connect(m_disk, &QComboBox::activated, this,
            [this](int index) { m_model->chooseDisk(chosenID(m_disk, index)); });
    m_form->addRow(QStringLiteral("Disk to erase"), m_disk);

    // These are the present contents of the chosen disk, in red as a warning of what will be
    // erased. render() hides the whole row when the model has nothing to report.
    m_contents = label({}, this);
    m_contents->setObjectName(QStringLiteral("contents"));
    m_contents->setFont(caption(m_contents->font()));
    paint(m_contents, QPalette::WindowText, red);
    m_form->addRow(QString(), m_contents);

    m_template = new QComboBox(this);
    m_template->setObjectName(QStringLiteral("template"));
    m_template->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_template->setMinimumContentsLength(20);
    connect(m_template, &QComboBox::activated, this,
            [this](int index) { m_model->chooseTemplate(chosenID(m_template, index)); });
    m_form->addRow(QStringLiteral("Template"), m_template);

    m_project = new QLineEdit(this);
    m_project->setObjectName(QStringLiteral("project"));
    m_project->setPlaceholderText(QStringLiteral("COASTLINE"));
    connect(m_project, &QLineEdit::textEdited, m_model, &SetupSheetModel::setProjectName);
    m_form->addRow(QStringLiteral("Project name"), m_project);

    m_willCreate = label({}, this);
    m_willCreate->setObjectName(QStringLiteral("willCreate"));
    m_willCreate->setFont(monospaced(false));
    m_willCreate->setWordWrap(false); // one name a line, as the volumes will be called
    m_willCreate->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_form->addRow(QStringLiteral("Will create"), m_willCreate);

    m_confirmation = new QLineEdit(this);
    m_confirmation->setObjectName(QStringLiteral("confirmation"));
    connect(m_confirmation, &QLineEdit::textEdited, m_model, &SetupSheetModel::setConfirmation);
    m_form->addRow(QStringLiteral("Type ERASE to confirm"), m_confirmation);
    return m_form;
}

QLayout* SetupSheet::buildButtons()
{
    auto* row = new QHBoxLayout;
    auto* folder = new QPushButton(QStringLiteral("Open Templates Folder"), this);
    folder->setObjectName(QStringLiteral("openFolder"));
    connect(folder, &QPushButton::clicked, this,
            [this] { m_workspace.open(m_model->templateFolder()); });
    m_refresh = new QPushButton(QStringLiteral("Refresh Disks"), this);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    connect(m_refresh, &QPushButton::clicked, m_model, &SetupSheetModel::reload);
    m_spinner = new QProgressBar(this);
    m_spinner->setObjectName(QStringLiteral("spinner"));
    // An empty range turns the progress bar into a busy indicator, with no percentage to show.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(36, 10);
    m_close = new QPushButton(QStringLiteral("Cancel"), this);
    m_close->setObjectName(QStringLiteral("close"));
    // reject() hides the dialog, and hideEvent() then decides whether the sheet may be deleted.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    m_run = new QPushButton(QStringLiteral("Erase and Set Up"), this);
    m_run->setObjectName(QStringLiteral("run"));
    m_run->setDefault(true);
    // Red while it can be pressed; the disabled look stays the desktop's.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // The palette is read afresh in each round, so the second round keeps the colours set by
        // the first.
        QPalette palette = m_run->palette();
        palette.setColor(group, QPalette::Button, red);
        palette.setColor(group, QPalette::ButtonText, Qt::white);
        m_run->setPalette(palette);
    }
    connect(m_run, &QPushButton::clicked, m_model, &SetupSheetModel::start);
    // Push buttons in a dialog are auto-default from the start, and a focused one would take over
    // as the default button. Switching that off leaves the role with the run button.
    for (QPushButton* button : {folder, m_refresh, m_close})
        button->setAutoDefault(false);
    // Their titles are never cut short, whatever else the row holds.
    for (QPushButton* button : {folder, m_refresh, m_close, m_run})
        button->setMinimumWidth(button->sizeHint().width());

    row->addWidget(folder);
    row->addWidget(m_refresh);
    row->addWidget(m_spinner);
    row->addStretch();
    row->addWidget(m_close);
    row->addWidget(m_run);
    return row;
}

// Runs after every change of the model and once from the constructor. Nothing is remembered here
// between calls except the count of log lines shown, so a new control needs its state set on each
// pass.
void SetupSheet::render()
{
    const SetupSheetModel& model = *m_model;
    const SetupSheetModel::Controls controls = model.controls();

    showItems(m_disk, model.diskItems(), model.diskID());
    const std::optional<QString> contents = model.currentContents();
    m_contents->setText(contents.value_or(QString()));
    // Hiding the row takes its label and spacing away too; an empty text alone would leave a gap
    // in the form.
    m_form->setRowVisible(m_contents, contents.has_value());
    showItems(m_template, model.templateItems(), model.templateID());
    showText(m_project, model.projectName());
    const std::optional<QStringList> names = model.willCreate();
    // Two names, A and B, become the text "A", line break, "B", which the label shows unwrapped on
    // two lines.
    m_willCreate->setText(names.value_or(QStringList()).join(u'\n'));
    m_form->setRowVisible(m_willCreate, names.has_value());
    showText(m_confirmation, model.confirmation());
    m_formBox->setEnabled(controls.form);

    renderLog();
    // A failed run says why; before a run, a template that cannot work with the typed name.
    const std::optional<QString> error = model.error() ? model.error() : model.nameProblem();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());

    m_refresh->setEnabled(controls.refresh);
    m_spinner->setVisible(controls.spinner);
    m_close->setText(controls.closeTitle);
    m_close->setEnabled(controls.close);
    m_run->setEnabled(controls.run);

    // The sheet grows and shrinks with what it shows; the form's layout is the group box's own,
    // so it is brought up to date first.
    m_form->activate();
    layout()->activate();
    // The width is fixed, so only the height follows the content.
    adjustSize();
}

void SetupSheet::renderLog()
{
    const QStringList& lines = m_model->log();
    if (lines.size() < m_logShown) { // a new run
        m_log->clear();
        m_logShown = 0;
    }
    for (; m_logShown < lines.size(); ++m_logShown)
        m_log->appendPlainText(lines.at(m_logShown));
    m_log->setVisible(!lines.isEmpty());
    // The view is scrolled to the end after the lines are in, since appending them changes the
    // maximum.
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
}

void SetupSheet::keyPressEvent(QKeyEvent* event)
{
    // Escape is the close button's key, and does nothing while that button cannot be pressed.
    if (event->key() == Qt::Key_Escape && !m_model->controls().close) {
        // Accepting the event here keeps it from QDialog, which would reject the sheet, and from
        // travelling on to the parent.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SetupSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. The sheet was not opened anew then, so the disks are not read again.
    if (event->spontaneous())
        return;
    m_model->setShown(true);
    m_model->reload();
}

// Cancel, Escape and the closing of the parent window all arrive here, so this is the one place
// that tells the model the sheet is gone from view and starts its disposal. Spontaneous hiding,
// such as minimising, must not delete the sheet.
void SetupSheet::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    m_model->setShown(false);
    letGoUnlessRunning();
}

bool SetupSheet::eventFilter(QObject* watched, QEvent* event)
{
    // The settings window closed: the sheet goes with it (a run goes on, and is announced).
    if (watched == parent() && event->type() == QEvent::Hide && !event->spontaneous() &&
        isVisible())
        hide();
    // The event is only observed; the base class decides the result, so the parent still handles
    // its own hiding.
    return QDialog::eventFilter(watched, event);
}

// Called when the sheet is hidden and when a run ends unseen. During a run it does nothing,
// because deleting the sheet would delete the model it owns; the runEnded handler calls it again
// later.
void SetupSheet::letGoUnlessRunning()
{
    if (m_model->phase() == SetupSheetModel::Phase::running)
        return;
    // deleteLater() waits for the event loop. With its name gone, the sheet cannot be found by an
    // open() that comes before the deletion, which then creates a fresh one.
    setObjectName(QString()); // no longer the one to bring forward
    deleteLater();
}

// Accepts a missing disk service: it logs a warning and returns null, so callers have to expect no
// sheet. Otherwise it supplies the standard template folders and hands over to the other overload.
SetupSheet* SetupSheet::open(DiskSetup* setup, DriveActions& actions, Workspace& workspace,
                             QWidget* parent)
{
    if (!setup) {
        qCWarning(lcUi) << "Drive setup is not available: there is no disk service for it.";
        return nullptr;
    }
    return open(*setup, actions, workspace, parent, DriveTemplate::folder(),
                DriveTemplate::studioFolders());
}

SetupSheet* SetupSheet::open(DiskSetup& setup, DriveActions& actions, Workspace& workspace,
                             QWidget* parent, const QString& templateFolder,
                             const QStringList& studioTemplateFolders)
{
    // Only direct children of the parent are searched; without a parent a new sheet is made each
    // time. A sheet that is found keeps the model it was created with, and the other arguments go
    // unused.
    SetupSheet* sheet =
        parent ? parent->findChild<SetupSheet*>(sheetName, Qt::FindDirectChildrenOnly) : nullptr;
    if (!sheet)
        sheet = new SetupSheet(
            new SetupSheetModel(setup, actions, templateFolder, studioTemplateFolders), workspace,
            parent);
    // Showing a hidden sheet goes through showEvent(), which reloads the model. For a sheet
    // already visible, show() changes nothing and the next two calls just bring it to the front.
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
    return sheet;
}

#include "moc_SetupSheet.cpp"
