#include "app/ApplicationAdaptor.h"

#include "app/SingleInstance.h"

ApplicationAdaptor::ApplicationAdaptor(SingleInstance* instance)
    : QDBusAbstractAdaptor(instance), m_instance(instance)
{
}

void ApplicationAdaptor::Activate(const QVariantMap& platformData)
{
    Q_EMIT m_instance->activateRequested(platformData);
}

void ApplicationAdaptor::Open(const QStringList& uris, const QVariantMap& platformData)
{
    Q_EMIT m_instance->openRequested(uris, platformData);
}

void ApplicationAdaptor::ActivateAction(const QString& name, const QVariantList& parameter,
                                        const QVariantMap& platformData)
{
    Q_EMIT m_instance->actionRequested(name, parameter, platformData);
}

#include "moc_ApplicationAdaptor.cpp"
