#include "shell/child/ini_document_file.h"

#include <QFile>
#include <QFileInfo>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/text_codec.h"

namespace zorvo {

namespace {

// The present content of an INI file, read as IniFile reads it, and what it
// needs to write text back as IniFile writes it.
struct IniFileOnDisk {
    IniFile ini{QString()};
    TextEncoding encoding = TextEncoding::Utf8;
    LineEnd lineEnd = LineEnd::Lf;
    bool exists = false;

    bool read(const QString &path, QString *error)
    {
        QFile file(path);
        exists = file.exists();
        if (!exists)
            return true;
        if (!file.open(QIODevice::ReadOnly)) {
            // Writing now would replace entries never seen.
            if (error)
                *error = file.errorString();
            return false;
        }
        const QString text = decodeText(file.readAll(), &encoding);
        lineEnd = detectLineEnd(text);
        ini.setText(text);
        return true;
    }

    QByteArray bytes() const
    {
        QString text = ini.toText();
        if (lineEnd != LineEnd::Lf)
            text = convertLineEnds(text, lineEnd);
        return encodeText(text, encoding);
    }
};

} // namespace

void IniDocumentFile::noteRead(const QString &path)
{
    openedAsBytes(path);
    IniFileOnDisk disk;
    m_readText = disk.read(path, nullptr) ? disk.ini.toText() : QString();
}

bool IniDocumentFile::modified(const Writer &write) const
{
    IniFile ini{QString()};
    ini.setText(m_readText);
    write(ini);
    return ini.toText() != m_readText;
}

DocumentFile::Outcome IniDocumentFile::save(const QString &name, Occasion occasion, const Writer &write,
                                             const FailureText &failureText)
{
    if (name.isEmpty())
        return Outcome::NothingToWrite;
    Content content;
    content.failureText = failureText;
    IniFileOnDisk disk;
    const bool ownFile = sameDocumentPath(name, path());
    // A file that cannot be read is not written: that would replace
    // entries never seen.
    if (disk.read(name, &content.refusal)) {
        const QString before = disk.ini.toText();
        write(disk.ini);
        // The file may already hold it (perhaps written so by another program).
        content.onDisk = disk.exists && disk.ini.toText() == before;
        content.modified = !ownFile || modified(write);
        content.write = [&disk](const QString &file, const QString &backup, QString *reason) {
            return writeFileAtomically(file, disk.bytes(), reason, backup);
        };
    }
    const Outcome outcome = DocumentFile::save(name, occasion, content);
    if (ownFile && (outcome == Outcome::Saved || content.onDisk))
        m_readText = disk.ini.toText();
    return outcome;
}

} // namespace zorvo
