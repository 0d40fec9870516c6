#include "disks/SecretKeyring.h"

#include "disks/DisksLog.h"

#include <functional>
#include <libsecret/secret.h>

namespace
{
constexpr const char* driveAttribute = "drive-id";

const SecretSchema* schema()
{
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

// A request in flight: its completion, and how to send it again. Owned by GLib's callback
// until the keyring answers; dropped unanswered when cancelled.
template <typename Completion> struct Pending {
    Completion completion;
    GCancellable* cancellable;
    QByteArray driveID;
    // A passphrase being stored, kept for a second sending and wiped at the end.
    QByteArray secret;
    QByteArray label;
    std::function<void(Pending*)> send;
    bool sentAgain = false;

    Pending(Completion done, GCancellable* cancel, const QString& id)
        : completion(std::move(done)), cancellable(G_CANCELLABLE(g_object_ref(cancel))),
          driveID(id.toUtf8())
    {
    }
    ~Pending()
    {
        secret.fill('\0');
        g_object_unref(cancellable);
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
};

// libsecret keeps one connection to the service, and a session for carrying secrets, for the
// life of the program. When the keyring daemon is restarted (after a crash, or replaced by
// another), that connection names a process that has gone or a session the new one never
// made, and every request would fail alike until the program restarts.
bool serviceWasReplaced(const GError* error)
{
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_DISCONNECTED) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED) ||
           // an error of the service's own that libsecret has no name for ("no such session")
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_DBUS_ERROR);
}

// Takes the request's answer: its completion, or none when the keyring object has gone or the
// request was sent again (once) on a fresh connection to the service.
template <typename Completion>
std::optional<Completion> take(gpointer data, GError* error, const char* what)
{
    std::unique_ptr<Pending<Completion>> request(static_cast<Pending<Completion>*>(data));
    // Only this object's going silences a request: a refusal that libsecret reports as
    // "cancelled" (a keyring prompt dismissed) is still an answer.
    if (g_cancellable_is_cancelled(request->cancellable))
        return std::nullopt;
    if (error && serviceWasReplaced(error) && !request->sentAgain) {
        qCInfo(lcDisks).noquote() << QStringLiteral(
                                         "The keyring could not %1 (%2); connecting to it again")
                                         .arg(QString::fromLatin1(what),
                                              QString::fromUtf8(error->message));
        secret_service_disconnect();
        request->sentAgain = true;
        Pending<Completion>* again = request.release();
        again->send(again);
        return std::nullopt;
    }
    if (error)
        qCWarning(lcDisks).noquote()
            << QStringLiteral("The keyring could not %1: %2")
                   .arg(QString::fromLatin1(what), QString::fromUtf8(error->message));
    return std::move(request->completion);
}

void lookedUp(GObject*, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_finish(result, &error);
    std::optional<QString> passphrase;
    if (secret)
        passphrase = QString::fromUtf8(secret);
    secret_password_free(secret); // wipes it
    const auto found = take<PassphraseKeyring::Found>(data, error, "look up a passphrase");
    g_clear_error(&error);
    if (found)
        (*found)(passphrase);
}

// The keyring's reason for a refusal, in its own words.
std::optional<QString> refusal(bool ok, const GError* error)
{
    if (error)
        return QString::fromUtf8(error->message);
    if (!ok)
        return QStringLiteral("The keyring gave no reason.");
    return std::nullopt;
}

void stored(GObject*, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    const bool ok = secret_password_store_finish(result, &error);
    const std::optional<QString> refused = refusal(ok, error);
    const auto done = take<PassphraseKeyring::Done>(data, error, "store a passphrase");
    g_clear_error(&error);
    if (done)
        (*done)(refused);
}

void forgotten(GObject*, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    // False without an error: nothing was removed, either because there was nothing or because
    // the entry is in a locked collection (the caller looks again).
    secret_password_clear_finish(result, &error);
    const std::optional<QString> refused = refusal(true, error);
    const auto done = take<PassphraseKeyring::Done>(data, error, "forget a passphrase");
    g_clear_error(&error);
    if (done)
        (*done)(refused);
}

void listed(GObject*, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GList* items = secret_password_search_finish(result, &error);
    QSet<QString> ids;
    for (GList* item = items; item; item = item->next) {
        GHashTable* attributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(item->data));
        if (const auto* id =
                static_cast<const char*>(g_hash_table_lookup(attributes, driveAttribute)))
            ids.insert(QString::fromUtf8(id));
        g_hash_table_unref(attributes);
    }
    g_list_free_full(items, g_object_unref);
    const auto done =
        take<PassphraseKeyring::Listed>(data, error, "list the remembered passphrases");
    g_clear_error(&error);
    if (done)
        (*done)(ids);
}
} // namespace

SecretKeyring::SecretKeyring() : m_cancellable(g_cancellable_new()) {}

SecretKeyring::~SecretKeyring()
{
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
}

void SecretKeyring::lookup(const QString& driveID, Found found)
{
    auto* request = new Pending<Found>(std::move(found), m_cancellable, driveID);
    request->send = [](Pending<Found>* r) {
        secret_password_lookup(schema(), r->cancellable, lookedUp, r, driveAttribute,
                               r->driveID.constData(), nullptr);
    };
    request->send(request);
}

void SecretKeyring::store(const QString& driveID, const QString& label, const QString& passphrase,
                          Done done)
{
    auto* request = new Pending<Done>(std::move(done), m_cancellable, driveID);
    request->secret = passphrase.toUtf8();
    request->label = label.toUtf8();
    // Into the default collection (the login keyring), which the desktop opens at login.
    request->send = [](Pending<Done>* r) {
        secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, r->label.constData(),
                              r->secret.constData(), r->cancellable, stored, r, driveAttribute,
                              r->driveID.constData(), nullptr);
    };
    request->send(request);
}

void SecretKeyring::forget(const QString& driveID, Done done)
{
    auto* request = new Pending<Done>(std::move(done), m_cancellable, driveID);
    request->send = [](Pending<Done>* r) {
        secret_password_clear(schema(), r->cancellable, forgotten, r, driveAttribute,
                              r->driveID.constData(), nullptr);
    };
    request->send(request);
}

void SecretKeyring::list(Listed done)
{
    auto* request = new Pending<Listed>(std::move(done), m_cancellable, {});
    // Only the items' attributes are read: no secret leaves the keyring, and a locked keyring
    // is not asked to open for this.
    request->send = [](Pending<Listed>* r) {
        secret_password_search(schema(), SECRET_SEARCH_ALL, r->cancellable, listed, r, nullptr);
    };
    request->send(request);
}
