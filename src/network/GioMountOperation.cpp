#include "network/GioMountOperation.h"

namespace
{

// The first question, and the one after a refused password; a third means the second password
// was refused too.
constexpr int maxPrompts = 2;

} // namespace

std::shared_ptr<GioMountOperation> GioMountOperation::create(const NetworkShare& share,
                                                             PasswordPrompt* prompt)
{
    return std::shared_ptr<GioMountOperation>(new GioMountOperation(share, prompt));
}

GioMountOperation::GioMountOperation(const NetworkShare& share, PasswordPrompt* prompt)
    : m_operation(g_mount_operation_new()), m_share(share), m_prompt(prompt)
{
    g_signal_connect(m_operation, "ask-password", G_CALLBACK(&GioMountOperation::onAskPassword),
                     this);
    g_signal_connect(m_operation, "ask-question", G_CALLBACK(&GioMountOperation::onAskQuestion),
                     this);
    g_signal_connect(m_operation, "aborted", G_CALLBACK(&GioMountOperation::onAborted), this);
}

GioMountOperation::~GioMountOperation()
{
    // GVfs may hold the operation a little longer; it must not call back into a deleted object.
    g_signal_handlers_disconnect_by_data(m_operation, this);
    g_object_unref(m_operation);
}

void GioMountOperation::onAskPassword(GMountOperation* operation, const char*,
                                      const char* defaultUser, const char* defaultDomain,
                                      GAskPasswordFlags flags, gpointer self)
{
    // GIO's own handler, which would run next, answers "unhandled" as soon as the loop is idle:
    // it must not overtake the prompt's answer.
    g_signal_stop_emission_by_name(operation, "ask-password");
    static_cast<GioMountOperation*>(self)->askPassword(QString::fromUtf8(defaultUser),
                                                       QString::fromUtf8(defaultDomain), flags);
}

void GioMountOperation::onAskQuestion(GMountOperation* operation, const char*, GStrv, gpointer)
{
    // Questions other than the password (an unknown certificate, say) are not ours to answer
    // for the user; the mount stops and reports that it was cancelled.
    g_signal_stop_emission_by_name(operation, "ask-question");
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
}

void GioMountOperation::onAborted(GMountOperation*, gpointer self)
{
    ++static_cast<GioMountOperation*>(self)->m_question;
}

void GioMountOperation::askPassword(const QString& defaultUser, const QString& defaultDomain,
                                    GAskPasswordFlags flags)
{
    const quint64 question = ++m_question;
    if (!m_share.user && (flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED) && !m_triedGuest) {
        m_triedGuest = true;
        g_mount_operation_set_anonymous(m_operation, TRUE);
        g_mount_operation_reply(m_operation, G_MOUNT_OPERATION_HANDLED);
        return;
    }
    if (!m_prompt || m_prompts == maxPrompts) {
        m_gaveUp = true;
        g_mount_operation_reply(m_operation, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    const bool again = m_prompts > 0;
    ++m_prompts;
    m_prompt->askPassword(m_share, m_share.user.value_or(defaultUser), again,
                          [weak = weak_from_this(), question, flags,
                           defaultDomain](std::optional<Credentials> credentials) {
                              if (const auto self = weak.lock())
                                  self->answer(question, flags, defaultDomain, credentials);
                          });
}

void GioMountOperation::answer(quint64 question, GAskPasswordFlags flags, const QString& domain,
                               const std::optional<Credentials>& credentials)
{
    if (question != m_question)
        return; // GVfs stopped waiting for this answer
    if (!credentials) {
        g_mount_operation_reply(m_operation, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    g_mount_operation_set_anonymous(m_operation, FALSE);
    if (flags & G_ASK_PASSWORD_NEED_USERNAME)
        g_mount_operation_set_username(m_operation, credentials->user.toUtf8().constData());
    if (flags & G_ASK_PASSWORD_NEED_DOMAIN)
        g_mount_operation_set_domain(m_operation, domain.toUtf8().constData());
    QByteArray password = credentials->password.toUtf8();
    g_mount_operation_set_password(m_operation, password.constData());
    const bool save = credentials->remember && (flags & G_ASK_PASSWORD_SAVING_SUPPORTED);
    g_mount_operation_set_password_save(m_operation,
                                        save ? G_PASSWORD_SAVE_PERMANENTLY : G_PASSWORD_SAVE_NEVER);
    g_mount_operation_reply(m_operation, G_MOUNT_OPERATION_HANDLED);
    // GVfs copies the password while the reply is emitted; no copy of ours outlives it.
    g_mount_operation_set_password(m_operation, nullptr);
    password.fill('\0');
}
