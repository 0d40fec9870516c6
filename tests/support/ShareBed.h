#pragma once

#include <QString>

// The Samba/GVfs test bed as a test run inside it sees it: `sharebed.sh run TEST` starts a Samba
// server on loopback and GVfs in a session of its own, and hands the test its settings in
// SHAREBED_* variables, read here once.
class ShareBed
{
public:
    ShareBed();

    // Why the test may not use the bed (it was not started inside one); empty when it may.
    QString skipReason() const;

    // The smb:// address of one of the server's shares; Samba's own port is left out of it, as
    // a user writes it.
    QString address(const QString& share) const;
    // Stops the server as a server that dies would ("stop-server"), or starts it again
    // ("start-server"); false when that failed or did not end within 30 seconds.
    bool control(const QString& command) const;

    QString folder() const { return m_folder; }         // the bed's work folder
    QString host() const { return m_host; }             // where the server answers
    QString port() const { return m_port; }             // the server's SMB port
    QString user() const { return m_user; }             // the account on the server
    QString password() const { return m_password; }     // and its password
    QString userShare() const { return m_userShare; }   // the share that needs the password
    QString sharesFolder() const { return m_shares; }   // the folder holding both shares
    QString nfsExport() const { return m_nfsExport; }   // the NFS export's path; empty when none
    QString nfsMissing() const { return m_nfsMissing; } // why there is no NFS export

private:
    QString m_folder;
    QString m_host;
    QString m_port;
    QString m_user;
    QString m_password;
    QString m_userShare;
    QString m_shares;
    QString m_control;
    QString m_nfsExport;
    QString m_nfsMissing;
};
