#pragma once

#include <QBoxLayout>
#include <QHash>
#include <QList>
#include <QWidget>

// The widgets of one part of a box layout, one per model and kept by the model's key: a widget
// whose key stays is updated in place (so nothing the user is looking at or holding open is
// rebuilt), a new key gets a new widget, a key that went away loses its widget.
template <typename Widget, typename Key> class KeyedWidgets
{
public:
    // The widgets go into `layout` from position `first` on.
    KeyedWidgets(QBoxLayout* layout, int first) : m_layout(layout), m_first(first) {}

    // `keyOf(model)` gives a model's key, `make()` a new widget; `Widget::setModel(model)` updates.
    template <typename Model, typename KeyOf, typename Make>
    void setModels(const QList<Model>& models, KeyOf keyOf, Make make)
    {
        QList<Widget*> next;
        QHash<Key, Widget*> kept;
        for (const Model& model : models) {
            const Key key = keyOf(model);
            Widget* widget = m_widgets.take(key);
            if (!widget)
                widget = make(key);
            widget->setModel(model);
            kept.insert(key, widget);
            next.append(widget);
        }
        for (Widget* gone : std::as_const(m_widgets)) {
            m_layout->removeWidget(gone);
            gone->hide();
            // Later: the change may arrive while the widget's own menu runs its event loop.
            gone->deleteLater();
        }
        m_widgets = kept;
        if (next != m_order) {
            for (Widget* widget : std::as_const(next))
                m_layout->removeWidget(widget);
            for (int i = 0; i < next.size(); ++i)
                m_layout->insertWidget(m_first + i, next[i]);
            m_order = next;
        }
        for (Widget* widget : std::as_const(next))
            widget->setVisible(true);
    }

    Widget* find(const Key& key) const { return m_widgets.value(key); }
    const QList<Widget*>& widgets() const { return m_order; }

private:
    QBoxLayout* m_layout;
    int m_first;
    QHash<Key, Widget*> m_widgets;
    QList<Widget*> m_order;
};
