#pragma once
// How an encrypted item's archive is named after its plain file, and back.
// Stored trees hold these archive names, so the rule stays as it is even
// where it loses information (the dots of the name other than the last).
#include <QString>

// The archive's file name for a plain file name (a folder part is dropped):
// every "." becomes "_", then ".7z" follows ("a.b.jal" gives "a_b_jal.7z").
namespace zorvo {

QString encryptedArchiveName(const QString &plainFileName);

// The plain file name formed from an archive's file name (a folder part is
// dropped): ".7z" removed and the last "_" turned into "." ("a_b_jal.7z"
// gives "a_b.jal"). Empty when the name without ".7z" holds no "_".
QString plainNameOfArchive(const QString &archiveFileName);

// True when the path names a ".7z" file (any case of the extension).
bool isSevenZipArchive(const QString &path);

} // namespace zorvo
