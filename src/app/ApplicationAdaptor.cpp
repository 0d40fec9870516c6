#include "app/ApplicationAdaptor.h"

#include "app/SingleInstance.h"

ApplicationAdaptor::ApplicationAdaptor(SingleInstance* instance)
    : QDBusAbstractAdaptor(instance), m_instance(instance)
{
}

// The caller gets its answer first and the request runs on the next turn of the event loop: an
// alert the request raises waits for the user, and the start that handed over must not wait
// with it (it would take the instance for a stuck one).
void ApplicationAdaptor::Activate(const QVariantMap& platformData)
{
    QMetaObject::invokeMethod(
        m_instance,
        [instance = m_instance, platformData] { Q_EMIT instance->activateRequested(platformData); },
        Qt::QueuedConnection);
}

void ApplicationAdaptor::Open(const QStringList& uris, const QVariantMap& platformData)
{
    QMetaObject::invokeMethod(
        m_instance,
        [instance = m_instance, uris, platformData] {
            Q_EMIT instance->openRequested(uris, platformData);
        },
        Qt::QueuedConnection);
}

void ApplicationAdaptor::ActivateAction(const QString& name, const QVariantList& parameter,
                                        const QVariantMap& platformData)
{
    Q_EMIT m_instance->actionRequested(name, parameter, platformData);
}

#include "moc_ApplicationAdaptor.cpp"
