#pragma once
// Files of small named values whose record headers and values are scrambled
// with a key string, so that they do not read as plain text (the upload
// password is kept in one). The program only reads them.
//
// Layout: records one after the other, each an 80-byte header followed by its
// value. Header: marker (32-bit little-endian, always 274), Name1 (36 bytes of
// text padded with NUL bytes), Name2 (36 bytes likewise), ValueSize (32-bit
// little-endian). Header and value are scrambled each on its own with
// applyKey().
//
// The reader trusts nothing in the file: a wrong marker, a value that runs
// past the end of the file or one larger than MaxValueSize is reported as
// "Invalid file format."; every search ends after at most file size / 80
// records, and at most MaxRecords. The file is never written or locked.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>

namespace zorvo {

class KeyedRecordFile
{
public:
    static constexpr quint32 Marker = 274;
    static constexpr int HeaderSize = 80;
    static constexpr int NameSize = 36;
    // Larger values are refused rather than read into memory.
    static constexpr qint64 MaxValueSize = 16 * 1024 * 1024;
    // A search gives up after this many records (a huge sparse file).
    static constexpr int MaxRecords = 1000000;
    // The message for a file that is not of this format.
    static const QString InvalidFormatMessage;
    // The built-in default key; defaultKey() is what a new reader starts with.
    static const QString DefaultKey;
    static QString defaultKey();
    static void setDefaultKey(const QString &key);

    struct Header {
        quint32 marker = 0;
        QString name1;
        QString name2;
        quint32 valueSize = 0;
    };

    // Opens the file for reading only, with defaultKey(). A missing file reads as one without
    // records (nothing is created).
    explicit KeyedRecordFile(const QString &fileName);
    // Reads the records held in memory (no file).
    explicit KeyedRecordFile(const QByteArray &data);
    KeyedRecordFile(const KeyedRecordFile &) = delete;
    KeyedRecordFile &operator=(const KeyedRecordFile &) = delete;

    QString fileName() const { return m_file.fileName(); }

    // The key that scrambles headers and values (its Windows-1252 bytes).
    QString key() const { return m_key; }
    void setKey(const QString &key);

    // Scrambles or unscrambles `count` bytes: byte 0 stays, byte i (i >= 1) is
    // XORed with key byte (i - 1) mod L. An empty key changes nothing.
    void applyKey(char *buffer, qint64 count) const;
    static void applyKey(const QByteArray &key, char *buffer, qint64 count);

    // Looks for the first record whose Name1 equals `name1` and whose Name2
    // equals `name2` (any Name2 when `name2` is empty), ignoring case. On a
    // match the file stands at the record's value. False when there is none
    // or when the file is damaged (errorString() says so).
    bool findRecord(const QString &name1, const QString &name2, Header &header);
    // The value of the first matching record into `dest` (emptied first);
    // its size, or -1 when there is no such record or the file is damaged.
    qint64 readStream(const QString &name1, const QString &name2, QByteArray &dest);
    // The value's bytes up to its first NUL byte, as text (UTF-8 when valid,
    // else Windows-1252); `def` when there is no such record or the file is
    // damaged.
    QString readString(const QString &name1, const QString &name2, const QString &def);
    // The value's bytes up to the first NUL byte, unchanged; `def` likewise.
    QByteArray readBytes(const QString &name1, const QString &name2, const QByteArray &def = {});

    // Empty unless the last search met a damaged file or a read error.
    QString errorString() const { return m_error; }

private:
    static QString nameField(const char *bytes);

    QFile m_file;
    QByteArray m_data;
    QBuffer m_buffer;
    QIODevice *m_device = nullptr;
    QString m_key;
    QByteArray m_keyBytes;
    QString m_error;
};

} // namespace zorvo
