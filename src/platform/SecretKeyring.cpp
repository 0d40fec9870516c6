/*
 * Keeps drive passphrases in the desktop keyring through libsecret's asynchronous calls. Each
 * request moves its completion to the heap with pending() and passes it as user data; the C
 * callback collects the result and gets the completion back through take(). The requests share one
 * cancellable, which the destructor triggers so that outstanding completions are destroyed without
 * being run. Answers are delivered by the GLib main loop, so one has to be running.
 */
#include "platform/SecretKeyring.h"

#include "platform/PlatformLog.h"

#include <libsecret/secret.h>

namespace
{
// Written by store() and matched by the other requests: renaming it would leave passphrases
// already stored unfindable.
constexpr const char* driveAttribute = "drive-id";

const SecretSchema* schema()
{
    // Without flags, libsecret matches the schema name as well as the attributes, so requests see
    // only items stored under this name. The null entry ends the attribute list.
    static const SecretSchema passphrases = {"io.github.berthline.Berthline.DrivePassphrase",
                                             SECRET_SCHEMA_NONE,
                                             {{driveAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                              {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                             0,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr};
    return &passphrases;
}

// Owns a request's completion until GLib answers; dropped unanswered when cancelled.
template <typename Completion> struct Pending {
    Completion completion;
};

template <typename Completion> gpointer pending(Completion completion)
{
    // Ownership passes through a raw pointer, so each request needs exactly one take() with the
    // same Completion type; the pointer itself no longer carries the type.
    return new Pending<Completion>{std::move(completion)};
}

// Takes the request's answer: the completion, or none when the keyring object has gone.
template <typename Completion>
std::optional<Completion> take(gpointer data, GError* error, const char* what)
{
    // Owned again from here on, so the request is freed on every return path.
    std::unique_ptr<Pending<Completion>> request(static_cast<Pending<Completion>*>(data));
    if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return std::nullopt;
    // Other errors are logged but still hand back the completion: the caller hears of the failure
    // through the result.
    if (error)
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("The keyring could not %1: %2").arg(what, error->message);
    return std::move(request->completion);
}
} // namespace

SecretKeyring::SecretKeyring() : m_cancellable(g_cancellable_new()) {}

SecretKeyring::~SecretKeyring()
{
    // The callbacks use only their user data, never the keyring object, so they may still arrive
    // after it is gone.
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
}

void SecretKeyring::lookup(const QString& driveID, Found found)
{
    secret_password_lookup(
        schema(), m_cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            gchar* secret = secret_password_lookup_finish(result, &error);
            std::optional<QString> passphrase;
            // No match and a failed lookup both give nullopt, and only the failure is logged. A
            // stored empty passphrase still comes back as a value.
            if (secret)
                passphrase = QString::fromUtf8(secret);
            secret_password_free(secret); // wipes it
            // Must come before g_clear_error(), since take() reads the error's code and message.
            const auto found = take<Found>(data, error, "look up a passphrase");
            g_clear_error(&error);
            if (found)
                (*found)(passphrase);
        },
        pending(std::move(found)), driveAttribute, driveID.toUtf8().constData(), nullptr);
}

void SecretKeyring::store(const QString& driveID, const QString& label, const QString& passphrase,
                          Done done)
{
    // A named buffer rather than a temporary, so that its bytes can be overwritten once the call
    // has returned.
    QByteArray secret = passphrase.toUtf8();
    // Into the default collection (the login keyring), which the desktop opens at login.
    secret_password_store(
        schema(), SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(), secret.constData(),
        m_cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            const bool ok = secret_password_store_finish(result, &error);
            const auto done = take<Done>(data, error, "store a passphrase");
            g_clear_error(&error);
            if (done)
                (*done)(ok);
        },
        pending(std::move(done)), driveAttribute, driveID.toUtf8().constData(), nullptr);
    // libsecret has its own copy now.
    secret.fill('\0');
}

void SecretKeyring::forget(const QString& driveID, Done done)
{
    secret_password_clear(
        schema(), m_cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            secret_password_clear_finish(result, &error);
            // The finish call's own result is false also when nothing matched. Judging by the
            // error instead makes forgetting a drive that has no passphrase a success. It has to
            // be read before the error is cleared, which resets the pointer.
            const bool ok = !error;
            const auto done = take<Done>(data, error, "forget a passphrase");
            g_clear_error(&error);
            if (done)
                (*done)(ok);
        },
        pending(std::move(done)), driveAttribute, driveID.toUtf8().constData(), nullptr);
}

// With no attribute given, the search matches by schema alone, and SECRET_SEARCH_ALL asks for
// every match instead of just the first.
void SecretKeyring::list(Listed listed)
{
    // Only the items' attributes are read: no secret leaves the keyring, and a locked keyring
    // is not asked to open for this.
    secret_password_search(
        schema(), SECRET_SEARCH_ALL, m_cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            GList* items = secret_password_search_finish(result, &error);
            // A set, so a drive with items in two collections is reported once. After a failed
            // search the item list is null, the loop does not run, and the caller receives an
            // empty set.
            QSet<QString> ids;
            for (GList* item = items; item; item = item->next) {
                GHashTable* attributes =
                    secret_retrievable_get_attributes(SECRET_RETRIEVABLE(item->data));
                if (const auto* id =
                        static_cast<const char*>(g_hash_table_lookup(attributes, driveAttribute)))
                    ids.insert(QString::fromUtf8(id));
                // The attribute table is a reference of our own, released per item; the list and
                // its items are freed together after the loop.
                g_hash_table_unref(attributes);
            }
            g_list_free_full(items, g_object_unref);
            const auto listed = take<Listed>(data, error, "list the remembered passphrases");
            g_clear_error(&error);
            if (listed)
                (*listed)(ids);
        },
        pending(std::move(listed)), nullptr);
}
