#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <xcb/xcb.h>

// What an X server shows, read the way a tray host or a window manager would: the tree of
// windows, who made each (_NET_WM_PID), their titles and whether they are on screen.
class XWindowTree
{
public:
    explicit XWindowTree(const QByteArray& display);
    ~XWindowTree();
    XWindowTree(const XWindowTree&) = delete;
    XWindowTree& operator=(const XWindowTree&) = delete;

    bool isConnected() const;

    // Every window below the root, depth first.
    QList<xcb_window_t> allWindows();
    QList<xcb_window_t> windowsOfProcess(qint64 pid);
    // The process's top-level windows on screen with this title, as a user sees them.
    QList<xcb_window_t> shownWindows(qint64 pid, const QString& title);
    // The window's ancestor that is a child of the root (the window itself when it is one).
    xcb_window_t topLevelOf(xcb_window_t window);

    qint64 processOf(xcb_window_t window);
    QString titleOf(xcb_window_t window);
    bool hasProperty(xcb_window_t window, const char* name);
    bool isViewable(xcb_window_t window);
    QSize sizeOf(xcb_window_t window);
    // Where the window is on the screen.
    QRect frameOf(xcb_window_t window);
    // The process's popup menu on screen: a viewable top-level window taller than a tray icon.
    xcb_window_t popupOf(qint64 pid);
    xcb_window_t selectionOwner(const char* selection);

private:
    xcb_atom_t atom(const char* name);
    QByteArray property(xcb_window_t window, xcb_atom_t property);
    QList<xcb_window_t> children(xcb_window_t window, xcb_window_t* parent = nullptr);

    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_NONE;
};
