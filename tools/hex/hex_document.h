#pragma once
// The bytes a hex editor window edits, without any widget. The original file
// is never read whole: the document is a piece table over it (pieces of the
// original file and of an append-only buffer of typed bytes), and the file is
// read through a small page cache at the offsets asked for, so a file of
// gigabytes opens at once and stays small in memory. The file is read with
// ordinary reads, not mapped: a file cut short by another program then reads
// as zeros instead of crashing the reader.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zorvo {

class HexDocument
{
public:
    HexDocument();
    ~HexDocument();
    HexDocument(const HexDocument &) = delete;
    HexDocument &operator=(const HexDocument &) = delete;

    // Opens an existing file (its bytes become the whole document). On
    // failure the document is empty and `error` says why.
    bool open(const QString &path, QString *error = nullptr);
    // An empty document with no file behind it.
    void clear();
    // A document whose original bytes are `data` (no file behind it).
    void setOriginalData(const QByteArray &data);
    QString fileName() const { return m_path; }

    qint64 size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    // Copies up to `length` bytes from `pos` into `out`; returns how many
    // (fewer at the end of the data). `changed`, when given, gets one flag
    // per byte: set for bytes that were typed or pasted since opening.
    qint64 read(qint64 pos, qint64 length, char *out, char *changed = nullptr) const;
    QByteArray read(qint64 pos, qint64 length) const;
    // The whole data; only for small documents (tests, the clipboard).
    QByteArray readAll() const { return read(0, m_size); }

    // ---- editing; each call is one undo step ----
    // Replaces `length` bytes at `pos` by `bytes` (the general edit).
    void replace(qint64 pos, qint64 length, const QByteArray &bytes);
    void insert(qint64 pos, const QByteArray &bytes) { replace(pos, 0, bytes); }
    void remove(qint64 pos, qint64 length) { replace(pos, length, QByteArray()); }
    // Writes `bytes` over the data from `pos`; what runs past the end is appended.
    void overwrite(qint64 pos, const QByteArray &bytes);
    // Replaces every match of `pattern` at or after `from` by `replacement`
    // (matches do not overlap; the search goes on after each replacement)
    // as one undo step. Returns the number of replacements; `lastPos` gets
    // the position of the last replacement in the new data.
    qint64 replaceAll(const QByteArray &pattern, const QByteArray &replacement, qint64 from, bool ignoreCase,
                      qint64 *lastPos = nullptr);

    // ---- undo ----
    bool canUndo() const { return m_undoIndex > 0; }
    bool canRedo() const { return m_undoIndex < m_steps.size(); }
    // Both give the position where the step's change begins, or -1.
    qint64 undo();
    qint64 redo();
    // The memory undo may keep, in bytes (the bytes typed plus the bookkeeping
    // of the pieces); the oldest steps are dropped beyond it. The newest step
    // is always kept.
    void setMaxUndo(qint64 bytes);
    qint64 maxUndo() const { return m_maxUndo; }
    void clearUndo();

    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    // ---- search ----
    // The first position p with from <= p and p + size(pattern) - 1 <= lastByte
    // where the data holds `pattern`, or -1. With `ignoreCase`, ASCII letters
    // match in either case.
    qint64 find(const QByteArray &pattern, qint64 from, qint64 lastByte, bool ignoreCase) const;

    // ---- saving ----
    // Writes the data to `path`: first to a temporary file in the same folder,
    // every write checked and synced to disk; only then does the present file
    // (if any) become `backupPath` (when not empty) and the temporary file
    // take the name. On success the document is reopened on the new file
    // (unmodified, no undo). On failure the file at `path` and the backup are
    // as they were, the document unchanged and `error` gives the system's
    // reason.
    bool saveAs(const QString &path, const QString &backupPath, QString *error = nullptr);

    // How many pieces describe the data (tests).
    size_t pieceCount() const { return m_pieces.size(); }

private:
    struct Piece {
        qint64 start = 0;
        qint64 length = 0;
        bool added = false; // from m_added, else from the file
    };
    struct Edit {
        qint64 pos = 0;
        std::vector<Piece> removed;
        std::vector<Piece> inserted;
    };
    struct Step {
        std::vector<Edit> edits;          // simple steps
        std::vector<Piece> before, after; // whole-table steps (Replace All)
        bool snapshot = false;
        qint64 pos = 0;
        qint64 cost = 0;
    };
    class PageCache;

    static qint64 lengthOf(const std::vector<Piece> &pieces);
    size_t splitAt(qint64 pos);
    std::vector<Piece> splice(qint64 pos, qint64 length, const std::vector<Piece> &inserted);
    void mergeAround(size_t index);
    Piece appendAdded(const QByteArray &bytes);
    void pushStep(Step step);
    qint64 readFile(qint64 pos, qint64 length, char *out) const;
    // Calls onMatch for each match from `from` on; it returns where the next
    // match may start, or -1 to stop. Returns the number of matches seen.
    qint64 scan(const QByteArray &pattern, qint64 from, qint64 lastByte, bool ignoreCase,
                const std::function<qint64(qint64)> &onMatch) const;
    // Appends the pieces of [from, to) of the present table to `out`; `hint`
    // is the index to start looking from (ranges are asked in order).
    void copyRange(qint64 from, qint64 to, std::vector<Piece> &out, size_t &hint, qint64 &hintStart) const;

    QString m_path;
    std::unique_ptr<QFile> m_file;
    QByteArray m_base; // the original bytes when no file is behind them
    qint64 m_fileSize = 0;
    std::unique_ptr<PageCache> m_cache;
    QByteArray m_added;
    std::vector<Piece> m_pieces;
    qint64 m_size = 0;
    std::vector<Step> m_steps;
    size_t m_undoIndex = 0;
    qint64 m_undoCost = 0;
    qint64 m_maxUndo = 16 * 1024 * 1024;
    bool m_modified = false;
};

} // namespace zorvo
