#pragma once
// Why an existing file cannot be written over, in the system's words
// ("Read-only file system", "Permission denied"); empty when it can, or when
// there is no such file. An editor asks before it lets the user type, so that
// no edit is made that could never be saved. A fault a test injects for the
// file (platform/write_faults.h) answers as the write itself would.
#include <QString>

namespace zorvo {

QString writeRefusal(const QString &path);

} // namespace zorvo
