#pragma once

#include <QString>

typedef struct _GError GError;

// The texts a failed mount or unmount is reported with.
namespace MountStatus
{

// The text for an errno-style status: the few that a user can act on get a sentence of their own,
// any other the system's text and the number, as in "Connection refused (111)".
QString describe(qint32 status);

// A GIO error mapped onto the same texts. GVfs reports most mount failures as a generic error
// whose message ends with the system's text for the errno it got; that errno is recovered so that
// the user reads the same sentence whichever way the failure came.
QString describe(const GError* error);

} // namespace MountStatus
