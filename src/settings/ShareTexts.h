#pragma once

#include "config/NetworkShare.h"
#include "model/Drive.h"
#include "network/KernelMountChoice.h"

#include <QString>
#include <optional>

// The texts of the network shares list and its editor.
namespace ShareTexts
{

// The share's name as one line, or "Untitled" when it has none (or only blanks).
QString rowTitle(const NetworkShare& share);

// What the editor's side shows when no share is selected.
QString placeholder(bool anyShare);

// Why the address cannot be mounted as it stands, or none when it looks mountable.
std::optional<QString> addressProblem(const QString& address);

// The line Test Connection leaves: "✓ ⟨host⟩ is answering on port ⟨port⟩. …" or "✗ ⟨host⟩ didn't
// answer on port ⟨port⟩. …".
QString testResult(const QString& host, quint16 port, bool answered);

// "Mounted at ⟨mount point⟩" while the share's drive is mounted; a share mounted without a
// local folder says that its media and indexing settings do not apply.
std::optional<QString> mountedAt(const std::optional<Drive>& drive);

// Where the password comes from, under the form.
QString help();

// The two ways to mount a share, in the picker's order: kernel mount, then GVfs.
QStringList mountWays();
// Which of them the picker shows for the share (0: for editing, 1: desktop), and the line under
// it: what the chosen way gives, or why the share goes through GVfs although it was not chosen.
int mountWayIndex(const NetworkShare& share, const KernelMountChoice::Tools& tools);
QString mountWayNote(const NetworkShare& share, const KernelMountChoice::Tools& tools);

} // namespace ShareTexts
