#include "ui/tray/StatusMenu.h"

#include "commands/CommandDispatcher.h"
#include "menu/ExportedMenu.h"
#include "menu/PopupPlacement.h"
#include "menu/StatusMenuModel.h"
#include "state/StateFeed.h"
#include "ui/tray/MenuRowWidget.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidgetAction>

namespace
{
using Kind = MenuItem::Kind;
using Modifier = MenuItem::Modifier;

Modifier heldNow()
{
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    return StatusMenuModel::heldAlternate(held.testFlag(Qt::AltModifier),
                                          held.testFlag(Qt::ControlModifier));
}

// A plain entry's text: the second part after a tab, where menus show shortcuts.
QString twoPart(const MenuItem& item)
{
    return item.detail.isEmpty() ? item.title : item.title + u'\t' + item.detail;
}
} // namespace

StatusMenu::StatusMenu(const StateFeed& state, const CommandDispatcher& commands, QObject* parent)
    : QObject(parent), m_state(state), m_commands(commands)
{
    m_menu.setObjectName(QStringLiteral("berthlineStatusMenu"));
    // Fifty drives and twenty projects make a menu taller than a laptop's screen: it scrolls.
    m_menu.setStyle(&m_style);
    m_menu.installEventFilter(this);
    connect(&m_menu, &QMenu::aboutToShow, this, [this] {
        // popup() has just built it, to know where it fits.
        if (!std::exchange(m_builtForPopup, false)) {
            m_held = heldNow();
            rebuild();
        }
        m_open = true;
    });
    connect(&m_menu, &QMenu::aboutToHide, this, [this] { m_open = false; });
    // The highlighted row follows the menu's active entry.
    connect(&m_menu, &QMenu::hovered, this, [this] {
        for (const Entry& entry : std::as_const(m_entries))
            if (entry.row)
                entry.row->update();
    });

    // Live while open only: a closed menu is rebuilt when it next opens. A change that keeps
    // the entries updates them in place; any other rebuilds the menu.
    const auto refresh = [this] {
        if (m_open)
            refreshRows();
    };
    connect(&state, &StateFeed::drivesChanged, this, refresh);
    connect(&state, &StateFeed::inFlightChanged, this, refresh);
    connect(&state, &StateFeed::spaceChanged, this, refresh);
    connect(&state, &StateFeed::avidStatesChanged, this, refresh);
    // The exported menu is live all the time once used: a host may show it at any moment
    // without asking first.
    const auto sync = [this] {
        if (m_export)
            syncExport();
    };
    for (const auto change :
         {&StateFeed::configChanged, &StateFeed::drivesChanged, &StateFeed::inFlightChanged,
          &StateFeed::spaceChanged, &StateFeed::avidStatesChanged})
        connect(&state, change, this, sync);
}

StatusMenu::~StatusMenu() = default;

void StatusMenu::warmUp()
{
    // The first opening would also pay for polishing the menu, loading its fonts and creating
    // its window.
    if (m_open || m_warm || !canPopUp())
        return;
    m_warm = true;
    rebuild();
    m_menu.ensurePolished();
    m_menu.adjustSize();
    m_menu.winId();
}

bool StatusMenu::canPopUp()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void StatusMenu::popup(const QRect& icon, QPoint at)
{
    m_held = heldNow();
    rebuild();
    m_builtForPopup = true;
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect anchor = icon.isValid() ? icon : QRect(at, QSize(1, 1));
    // A menu taller than the screen less its panels scrolls inside that, never over a panel.
    if (screen)
        m_style.setScreenMargin(
            PopupPlacement::screenMargin(screen->geometry(), screen->availableGeometry()));
    m_menu.popup(
        screen ? PopupPlacement::topLeft(anchor, m_menu.sizeHint(), screen->availableGeometry())
               : at);
}

void StatusMenu::exportTo(Export sink)
{
    m_export = std::move(sink);
    syncExport();
}

void StatusMenu::close()
{
    m_menu.close();
}

RowWidth::Measure StatusMenu::measure() const
{
    const QFont menuFont = m_menu.font();
    return [title = QFontMetricsF(MenuRowWidget::titleFont(menuFont)),
            detail = QFontMetricsF(MenuRowWidget::detailFont(menuFont)),
            button = QFontMetricsF(MenuRowWidget::buttonFont(menuFont))](RowWidth::Font font,
                                                                         const QString& text) {
        switch (font) {
        case RowWidth::Font::title:
            return title.horizontalAdvance(text);
        case RowWidth::Font::detail:
            return detail.horizontalAdvance(text);
        case RowWidth::Font::button:
            break;
        }
        return button.horizontalAdvance(text);
    };
}

StatusMenuModel::Menu StatusMenu::build() const
{
    return StatusMenuModel::build(m_state.snapshot(), measure());
}

void StatusMenu::rebuild()
{
    fill(build());
}

void StatusMenu::fill(const StatusMenuModel::Menu& model)
{
    // The new entries go in before the old ones leave: an open menu emptied on the way would
    // shrink to nothing, and Qt takes an empty window off the screen, which ends the popup's
    // grab and with it the menu.
    const QList<QAction*> old = m_menu.actions();
    m_entries.clear();
    for (const MenuItem& item : model.items)
        add(item, model.width);
    for (QAction* action : old) {
        m_menu.removeAction(action);
        if (action->parent() == &m_menu)
            delete action;
    }
    showAlternates(m_held);
    if (m_menu.isVisible())
        keepOnScreen();
}

void StatusMenu::keepOnScreen()
{
    // An open menu that gains rows or width grows from where it stands, which near a tray in a
    // corner is off the screen: it is moved back, as it was placed when it opened.
    const QScreen* screen = m_menu.screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = m_menu.geometry();
    frame.moveRight(std::min(frame.right(), area.right()));
    frame.moveBottom(std::min(frame.bottom(), area.bottom()));
    frame.moveLeft(std::max(frame.left(), area.left()));
    frame.moveTop(std::max(frame.top(), area.top()));
    if (frame.topLeft() != m_menu.geometry().topLeft())
        m_menu.move(frame.topLeft());
}

void StatusMenu::add(const MenuItem& item, qreal width)
{
    if (item.kind == Kind::projectRow || item.kind == Kind::driveRow) {
        addRow(item, width);
        return;
    }
    if (item.kind == Kind::separator) {
        m_entries.append({item, m_menu.addSeparator()});
        return;
    }
    // Shown by the row before it, in the row's place.
    if (item.kind == Kind::alternate) {
        m_entries.append({item});
        return;
    }
    QAction* action = m_menu.addAction(twoPart(item));
    action->setEnabled(item.enabled);
    if (item.kind == Kind::header) {
        QFont font = action->font();
        font.setBold(true);
        action->setFont(font);
    }
    if (!item.keys.isEmpty())
        action->setShortcut(QKeySequence(item.keys));
    if (item.action != MenuItem::Action::none)
        connect(action, &QAction::triggered, this,
                [this, a = item.action, id = item.id] { run(a, id); });
    m_entries.append({item, action});
}

void StatusMenu::addRow(const MenuItem& item, qreal width)
{
    auto* action = new QWidgetAction(&m_menu);
    auto* row = new MenuRowWidget(width);
    row->setRow(item);
    row->setAction(action);
    action->setDefaultWidget(row);
    action->setText(item.title);
    // The row looks up what it acts on when clicked, not when built: it may have been
    // refreshed in place since.
    row->onClick = [this, row] { run(row->shown().action, row->shown().id); };
    row->onPill = [this, row](int pill) {
        run(row->row().pills.value(pill).action, row->row().id);
    };
    // Chosen with the keyboard: the menu closes, as it does for every plain entry.
    connect(action, &QAction::triggered, this,
            [this, row] { run(row->shown().action, row->shown().id); });
    m_menu.addAction(action);
    m_entries.append({item, action, row});
}

void StatusMenu::run(MenuItem::Action action, const QString& id)
{
    QMetaObject::invokeMethod(
        this,
        [this, action, id] {
            m_commands.run({action, id}, CommandOrigin::trayMenu);
        },
        Qt::QueuedConnection);
}

void StatusMenu::refreshRows()
{
    const StatusMenuModel::Menu model = build();
    QList<MenuItem> shown;
    for (const Entry& entry : std::as_const(m_entries))
        shown.append(entry.item);
    // Other drives, projects or commands (an Avid state that arrives with a mount adds one):
    // a new menu. Otherwise the entries stay and show the new state, so the menu does not jump.
    if (!StatusMenuModel::sameEntries(shown, model.items)) {
        fill(model);
        return;
    }
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        entry.item = model.items[i];
        if (entry.row)
            entry.row->setRow(entry.item);
        else if (entry.item.action == MenuItem::Action::mountAll ||
                 entry.item.action == MenuItem::Action::unmountAll)
            entry.action->setEnabled(entry.item.enabled);
    }
    showAlternates(m_held);
}

void StatusMenu::showAlternates(MenuItem::Modifier held)
{
    m_held = held;
    // Each row shows its alternate for the held key, if it has one, in its own place: the
    // menu's entries, sizes and active entry stay as they are.
    MenuRowWidget* row = nullptr;
    std::optional<MenuItem> alternate;
    for (const Entry& entry : std::as_const(m_entries)) {
        if (entry.row) {
            if (row)
                row->showAlternate(alternate);
            row = entry.row;
            alternate.reset();
        } else if (entry.item.kind == Kind::alternate && entry.item.modifier == held) {
            alternate = entry.item;
        }
    }
    if (row)
        row->showAlternate(alternate);
}

bool StatusMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_menu &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Alt || key == Qt::Key_Control || key == Qt::Key_Meta ||
            key == Qt::Key_AltGr) {
            const Modifier held = heldNow();
            if (held != m_held)
                showAlternates(held);
            return true; // a lone Alt must not select the first entry as a mnemonic would
        }
    }
    return QObject::eventFilter(watched, event);
}

void StatusMenu::syncExport()
{
    m_export(ExportedMenu::fitted(ExportedMenu::of(build().items)));
}

#include "moc_StatusMenu.cpp"
