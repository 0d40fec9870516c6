/*
 * Inspects the windows of an X display over an xcb connection of its own. Each query sends its
 * request and blocks for the reply, and no window state is kept, so an answer holds only for that
 * moment. Windows can vanish between two queries; the missing reply then becomes an empty, zero or
 * false result. The searches by process walk the whole tree from the root and narrow it down with
 * the queries on single windows.
 */
#include "XWindowTree.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// xcb hands replies over to be freed with free().
template <typename T> std::unique_ptr<T, decltype(&std::free)> owned(T* reply)
{
    return {reply, &std::free};
}

} // namespace

XWindowTree::XWindowTree(const QByteArray& display)
    : m_connection(xcb_connect(display.constData(), nullptr))
{
    // The root of the first screen stands for the whole display; it can be read only from a
    // connection that works.
    if (isConnected())
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
}

XWindowTree::~XWindowTree()
{
    xcb_disconnect(m_connection);
}

bool XWindowTree::isConnected() const
{
    // xcb_connect() returns an object even when it could not connect, so the pointer alone proves
    // nothing.
    return m_connection && !xcb_connection_has_error(m_connection);
}

xcb_atom_t XWindowTree::atom(const char* name)
{
    // The true asks for existing atoms only: a name unknown to the server gives XCB_NONE instead
    // of being created, and callers take that as "not set".
    const auto reply = owned(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, true, uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_NONE);
}

QByteArray XWindowTree::property(xcb_window_t window, xcb_atom_t property)
{
    if (property == XCB_NONE)
        return {};
    // The length counts units of four bytes, so at most 16 KiB of the value is read.
    const auto reply = owned(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, false, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr));
    if (!reply || reply->type == XCB_NONE)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

QList<xcb_window_t> XWindowTree::children(xcb_window_t window, xcb_window_t* parent)
{
    const auto reply =
        owned(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
    if (!reply)
        return {};
    if (parent)
        *parent = reply->parent;
    // The array lies inside the reply, so it is copied before the reply is freed. X lists children
    // from the bottom of the stack to the top.
    const xcb_window_t* first = xcb_query_tree_children(reply.get());
    return QList<xcb_window_t>(first, first + xcb_query_tree_children_length(reply.get()));
}

QList<xcb_window_t> XWindowTree::allWindows()
{
    QList<xcb_window_t> found;
    QList<xcb_window_t> pending = children(m_root);
    while (!pending.isEmpty()) {
        const xcb_window_t window = pending.takeFirst();
        found.append(window);
        // Children go ahead of the waiting siblings, which makes the walk depth first: with A and
        // B under the root and C inside A, the order is A, C, B.
        pending = children(window) + pending;
    }
    return found;
}

QList<xcb_window_t> XWindowTree::windowsOfProcess(qint64 pid)
{
    QList<xcb_window_t> found;
    for (const xcb_window_t window : allWindows())
        if (processOf(window) == pid)
            found.append(window);
    return found;
}

QList<xcb_window_t> XWindowTree::shownWindows(qint64 pid, const QString& title)
{
    QList<xcb_window_t> found;
    // The title must match exactly, and the window must be a direct child of the root; one that a
    // window manager has put inside a frame is not found.
    for (const xcb_window_t window : windowsOfProcess(pid))
        if (topLevelOf(window) == window && isViewable(window) && titleOf(window) == title)
            found.append(window);
    return found;
}

xcb_window_t XWindowTree::topLevelOf(xcb_window_t window)
{
    for (;;) {
        // Reset on each turn, because children() leaves it untouched when no reply comes. The
        // climb then ends with XCB_NONE, as it does when started at the root.
        xcb_window_t parent = XCB_NONE;
        children(window, &parent);
        if (parent == XCB_NONE || parent == m_root)
            return parent == m_root ? window : xcb_window_t(XCB_NONE);
        window = parent;
    }
}

qint64 XWindowTree::processOf(xcb_window_t window)
{
    const QByteArray value = property(window, atom("_NET_WM_PID"));
    // A window without the property gives an empty array and so 0, which is no program's process
    // id.
    if (value.size() != sizeof(quint32))
        return 0;
    quint32 pid = 0;
    std::memcpy(&pid, value.constData(), sizeof pid);
    return pid;
}

QString XWindowTree::titleOf(xcb_window_t window)
{
    // The UTF-8 name comes first; the older WM_NAME is read, as Latin-1, only when that one is
    // missing or empty.
    const QByteArray title = property(window, atom("_NET_WM_NAME"));
    if (!title.isEmpty())
        return QString::fromUtf8(title);
    return QString::fromLatin1(property(window, XCB_ATOM_WM_NAME));
}

bool XWindowTree::hasProperty(xcb_window_t window, const char* name)
{
    const xcb_atom_t wanted = atom(name);
    if (wanted == XCB_NONE)
        return false;
    // Asks for no data, since the type alone shows whether the property exists. One that is set
    // but empty therefore counts, which property() could not tell from a missing one.
    const auto reply = owned(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, false, window, wanted, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr));
    return reply && reply->type != XCB_NONE;
}

bool XWindowTree::isViewable(xcb_window_t window)
{
    const auto reply = owned(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    // Viewable means that the window and all its ancestors are mapped; other windows may still
    // cover it.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

QSize XWindowTree::sizeOf(xcb_window_t window)
{
    const auto reply = owned(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    return reply ? QSize(reply->width, reply->height) : QSize();
}

QRect XWindowTree::frameOf(xcb_window_t window)
{
    const auto geometry = owned(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    // The geometry's position is relative to the parent, so the window's own corner (0, 0) is
    // translated to the root instead.
    const auto onRoot = owned(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    if (!geometry || !onRoot)
        return {};
    return QRect(onRoot->dst_x, onRoot->dst_y, geometry->width, geometry->height);
}

xcb_window_t XWindowTree::popupOf(qint64 pid)
{
    // A height of 60 is passed over and 61 accepted. If several windows qualify, the lowest in the
    // stack is returned, as the walk meets it first.
    for (const xcb_window_t window : windowsOfProcess(pid))
        if (topLevelOf(window) == window && isViewable(window) && sizeOf(window).height() > 60)
            return window;
    return XCB_NONE;
}

xcb_window_t XWindowTree::selectionOwner(const char* selection)
{
    const xcb_atom_t name = atom(selection);
    if (name == XCB_NONE)
        return XCB_NONE;
    const auto reply = owned(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, name), nullptr));
    // A selection that nobody owns also gives XCB_NONE, the same as one whose atom does not exist.
    return reply ? reply->owner : xcb_window_t(XCB_NONE);
}
