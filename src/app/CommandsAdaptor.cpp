/*
 * Relays Run to the SingleInstance along with the D-Bus message, which a reply has to be built
 * from.
 */
#include "app/CommandsAdaptor.h"

#include "app/SingleInstance.h"

CommandsAdaptor::CommandsAdaptor(SingleInstance* instance)
    : QDBusAbstractAdaptor(instance), m_instance(instance)
{
}

void CommandsAdaptor::Run(const QStringList& urls, const QDBusMessage& message)
{
    m_instance->run(urls, message);
}

#include "moc_CommandsAdaptor.cpp"
