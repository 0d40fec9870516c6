#pragma once

#include "config/NetworkShare.h"
#include "network/PasswordPrompt.h"

#include <gio/gio.h>
#include <memory>

// Answers GVfs's questions while one share mounts. A share without a user name is first tried as
// a guest, so that guest shares mount without a question; otherwise the share's user name goes
// with a password asked through the prompt. A refused password is asked once more, then the
// mount is given up.
class GioMountOperation : public std::enable_shared_from_this<GioMountOperation>
{
public:
    // `prompt` may be null (nobody to ask) and must outlive the mount.
    static std::shared_ptr<GioMountOperation> create(const NetworkShare& share,
                                                     PasswordPrompt* prompt);
    ~GioMountOperation();
    GioMountOperation(const GioMountOperation&) = delete;
    GioMountOperation& operator=(const GioMountOperation&) = delete;

    GMountOperation* handle() const { return m_operation; }

    // True when the mount was stopped because the passwords given were refused or nobody could
    // be asked for one.
    bool gaveUp() const { return m_gaveUp; }

private:
    GioMountOperation(const NetworkShare& share, PasswordPrompt* prompt);

    static void onAskPassword(GMountOperation* operation, const char* message,
                              const char* defaultUser, const char* defaultDomain,
                              GAskPasswordFlags flags, gpointer self);
    static void onAskQuestion(GMountOperation* operation, const char* message, GStrv choices,
                              gpointer self);
    static void onAborted(GMountOperation* operation, gpointer self);

    void askPassword(const QString& defaultUser, const QString& defaultDomain,
                     GAskPasswordFlags flags);
    void answer(quint64 question, GAskPasswordFlags flags, const QString& domain,
                const std::optional<Credentials>& credentials);

    GMountOperation* m_operation;
    NetworkShare m_share;
    PasswordPrompt* m_prompt;
    quint64 m_question = 0; // numbers GVfs's questions, so a late answer to an old one is dropped
    int m_prompts = 0;
    bool m_triedGuest = false;
    bool m_gaveUp = false;
};
