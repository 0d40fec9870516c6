/*
 * Looks up and saves server passwords through libsecret's asynchronous calls. Both requests build
 * their attribute table the same way and move the caller's completion to the heap, because a C
 * callback cannot capture it. The callback takes it back through the data pointer, finishes the
 * call and runs it unless the request was cancelled. The requests share one cancellable, so the
 * destructor ends those still open.
 */
#include "network/SecretNetworkPasswords.h"

#include "network/NetworkLog.h"

#include <libsecret/secret.h>

namespace
{

GHashTable* attributesOf(const NetworkPasswordKey& key)
{
    // Keys are string literals and are not freed; values are heap copies that go with the table.
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
    g_hash_table_insert(attributes, (gpointer) "user", g_strdup(key.user.toUtf8().constData()));
    g_hash_table_insert(attributes, (gpointer) "server", g_strdup(key.server.toUtf8().constData()));
    g_hash_table_insert(attributes, (gpointer) "protocol",
                        g_strdup(key.protocol.toUtf8().constData()));
    // A port of 8445 goes in as the text "8445"; 0 adds no entry.
    if (key.port != 0)
        g_hash_table_insert(attributes, (gpointer) "port", g_strdup_printf("%d", key.port));
    return attributes;
}

template <typename Done> struct Request {
    Done done;
};

} // namespace

SecretNetworkPasswords::SecretNetworkPasswords() : m_cancellable(g_cancellable_new()) {}

SecretNetworkPasswords::~SecretNetworkPasswords()
{
    // Cancelled callbacks still run later, from the main loop, so they must touch only their
    // request, not this object.
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
}

void SecretNetworkPasswords::lookup(const NetworkPasswordKey& key, Found found)
{
    GHashTable* attributes = attributesOf(key);
    secret_password_lookupv(
        SECRET_SCHEMA_COMPAT_NETWORK, attributes, m_cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
            // Owns the request from here, so the early return frees it too.
            std::unique_ptr<Request<Found>> request(static_cast<Request<Found>*>(data));
            GError* error = nullptr;
            gchar* secret = secret_password_lookup_finish(result, &error);
            if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                g_error_free(error);
                return; // this object has gone
            }
            if (error) {
                qCWarning(lcNetwork)
                    << "keyring lookup of a share's password failed:" << error->message;
                g_error_free(error);
            }
            // Stays none both when nothing matches and when the lookup failed; only the log tells
            // them apart.
            std::optional<QString> password;
            if (secret)
                password = QString::fromUtf8(secret);
            secret_password_free(secret); // wipes it
            request->done(password);
        },
        new Request<Found>{std::move(found)});
    g_hash_table_unref(attributes);
}

void SecretNetworkPasswords::store(const NetworkPasswordKey& key, const QString& password,
                                   Stored done)
{
    GHashTable* attributes = attributesOf(key);
    // User "anna" on server "nas" gives "anna@nas".
    const QByteArray label = QStringLiteral("%1@%2").arg(key.user, key.server).toUtf8();
    const QByteArray secret = password.toUtf8();
    secret_password_storev(
        SECRET_SCHEMA_COMPAT_NETWORK, attributes, SECRET_COLLECTION_DEFAULT, label.constData(),
        secret.constData(), m_cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Request<Stored>> request(static_cast<Request<Stored>*>(data));
            GError* error = nullptr;
            const bool ok = secret_password_store_finish(result, &error);
            // Must be worked out before the error is freed below.
            const bool cancelled =
                error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            if (error)
                g_error_free(error);
            if (!cancelled)
                request->done(ok);
        },
        new Request<Stored>{std::move(done)});
    g_hash_table_unref(attributes);
}
