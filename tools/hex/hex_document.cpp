/*
 * Edits a file of any size without loading it, by describing the present data as a list of pieces.
 * A piece is a run either of the original bytes (the open file, or m_base without one) or of
 * m_added, where new bytes are appended. An edit cuts and swaps pieces through splice and records
 * them as an undo step; replaceAll instead builds a whole new table and keeps both. Reading,
 * searching and saving all walk the pieces through read. Pieces hold offsets into m_added, so
 * bytes there must stay where they are while a piece or undo step refers to them.
 */
#include "tools/hex/hex_document.h"

#include "platform/atomic_file.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zorvo {

namespace {

constexpr qint64 kPageSize = 64 * 1024;
constexpr int kPageCount = 32;                // 2 MiB of file pages at most
constexpr qint64 kChunk = 4 * 1024 * 1024;    // unit of searching and saving
constexpr qint64 kPieceCost = 32;             // bookkeeping of one piece in an undo step

inline char lowerAscii(char c)
{
    // Only the ASCII letters change; all other byte values pass through, so ignoring case is
    // harmless to binary data.
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

void lowerInPlace(char *p, qint64 n)
{
    for (qint64 i = 0; i < n; ++i)
        p[i] = lowerAscii(p[i]);
}

} // namespace

// A few pages of the file, the least recently used one given up first.
class HexDocument::PageCache
{
public:
    // `index` is the file offset divided by the page size, and `used` the clock value of the last
    // access, the smallest marking the page to give up.
    struct Page {
        qint64 index = -1;
        quint64 used = 0;
        QByteArray bytes;
    };
    std::vector<Page> pages;
    quint64 clock = 0;

    void clear() { pages.clear(); }
};

HexDocument::HexDocument() : m_cache(std::make_unique<PageCache>()) {}
HexDocument::~HexDocument() = default;

bool HexDocument::open(const QString &path, QString *error)
{
    // Comes before the attempt to open, so a failure leaves an empty document and not the former
    // one.
    clear();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file->errorString();
        return false;
    }
    m_path = path;
    m_fileSize = file->size();
    m_file = std::move(file);
    m_size = m_fileSize;
    // An empty file gets no piece at all rather than one of length zero.
    if (m_size > 0)
        m_pieces.push_back(Piece{0, m_size, false});
    return true;
}

void HexDocument::setOriginalData(const QByteArray &data)
{
    clear();
    // With no file open, readFile takes the original bytes from here.
    m_base = data;
    m_size = data.size();
    if (m_size > 0)
        m_pieces.push_back(Piece{0, m_size, false});
}

void HexDocument::clear()
{
    m_file.reset();
    m_base.clear();
    m_path.clear();
    m_fileSize = 0;
    m_cache->clear();
    m_added.clear();
    m_pieces.clear();
    m_size = 0;
    clearUndo();
    m_modified = false;
}

void HexDocument::clearUndo()
{
    m_steps.clear();
    m_undoIndex = 0;
    m_undoCost = 0;
}

void HexDocument::setMaxUndo(qint64 bytes)
{
    // Steps already held are not trimmed here; the new limit takes effect at the next pushStep.
    m_maxUndo = std::max<qint64>(0, bytes);
}

// ---------------------------------------------------------------------------
// Reading

qint64 HexDocument::readFile(qint64 pos, qint64 length, char *out) const
{
    if (length <= 0)
        return 0;
    // In each branch the part beyond the available data is filled with zeros and the full length
    // is returned, so callers never see a short read from here.
    if (!m_file) {
        const qint64 n = std::clamp<qint64>(m_base.size() - pos, 0, length);
        if (n > 0)
            std::memcpy(out, m_base.constData() + pos, size_t(n));
        if (n < length)
            std::memset(out + n, 0, size_t(length - n));
        return length;
    }
    // Large reads (searching, saving) go straight to the file; small ones
    // (the rows on screen) through the page cache.
    if (length >= kPageSize) {
        qint64 done = 0;
        if (m_file->seek(pos)) {
            while (done < length) {
                const qint64 n = m_file->read(out + done, length - done);
                if (n <= 0)
                    break;
                done += n;
            }
        }
        // A file cut short by another program reads as zeros.
        if (done < length)
            std::memset(out + done, 0, size_t(length - done));
        return length;
    }
    qint64 done = 0;
    while (done < length) {
        // A read may cross pages: 10 bytes from 65530 take 6 from the end of page 0 and 4 from the
        // start of page 1.
        const qint64 at = pos + done;
        const qint64 index = at / kPageSize;
        PageCache::Page *page = nullptr;
        for (auto &p : m_cache->pages)
            if (p.index == index) {
                page = &p;
                break;
            }
        if (!page) {
            if (int(m_cache->pages.size()) < kPageCount) {
                m_cache->pages.emplace_back();
                page = &m_cache->pages.back();
            } else {
                page = &*std::min_element(m_cache->pages.begin(), m_cache->pages.end(),
                                          [](const auto &a, const auto &b) { return a.used < b.used; });
            }
            page->index = index;
            // Sets the size and clears what a reused page held, so the part past the end of the
            // file reads as zeros.
            page->bytes.fill('\0', kPageSize);
            qint64 got = 0;
            if (m_file->seek(index * kPageSize)) {
                while (got < kPageSize) {
                    const qint64 n = m_file->read(page->bytes.data() + got, kPageSize - got);
                    if (n <= 0)
                        break;
                    got += n;
                }
            }
        }
        page->used = ++m_cache->clock;
        const qint64 offset = at - index * kPageSize;
        const qint64 n = std::min(length - done, kPageSize - offset);
        std::memcpy(out + done, page->bytes.constData() + offset, size_t(n));
        done += n;
    }
    return length;
}

qint64 HexDocument::read(qint64 pos, qint64 length, char *out, char *changed) const
{
    if (pos < 0 || pos >= m_size || length <= 0)
        return 0;
    length = std::min(length, m_size - pos);
    qint64 pieceStart = 0;
    qint64 done = 0;
    // Skips pieces that end at or before the wanted position, then copies from each following one.
    // With 10 original bytes followed by 3 added ones, reading 4 bytes from 8 gives two original
    // and two added, and `changed` receives 0, 0, 1, 1.
    for (const Piece &p : m_pieces) {
        const qint64 pieceEnd = pieceStart + p.length;
        if (pieceEnd > pos + done) {
            const qint64 offset = pos + done - pieceStart;
            const qint64 n = std::min(length - done, p.length - offset);
            if (p.added)
                std::memcpy(out + done, m_added.constData() + p.start + offset, size_t(n));
            else
                readFile(p.start + offset, n, out + done);
            if (changed)
                std::memset(changed + done, p.added ? 1 : 0, size_t(n));
            done += n;
            if (done >= length)
                break;
        }
        pieceStart = pieceEnd;
    }
    return done;
}

QByteArray HexDocument::read(qint64 pos, qint64 length) const
{
    if (pos < 0 || pos >= m_size || length <= 0)
        return {};
    length = std::min(length, m_size - pos);
    QByteArray out(length, Qt::Uninitialized);
    read(pos, length, out.data());
    return out;
}

// ---------------------------------------------------------------------------
// The piece table

qint64 HexDocument::lengthOf(const std::vector<Piece> &pieces)
{
    qint64 n = 0;
    for (const Piece &p : pieces)
        n += p.length;
    return n;
}

// Makes a piece boundary at pos and returns the index of the piece that starts there, or the
// number of pieces when pos is the end. Splitting {start 100, length 10} at 4 leaves {100, 4} and
// {104, 6} and returns 1. A position already on a boundary changes nothing, so no empty piece
// arises.
size_t HexDocument::splitAt(qint64 pos)
{
    qint64 pieceStart = 0;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece p = m_pieces[i];
        if (pos == pieceStart)
            return i;
        if (pos < pieceStart + p.length) {
            const qint64 head = pos - pieceStart;
            m_pieces[i].length = head;
            m_pieces.insert(m_pieces.begin() + qsizetype(i) + 1, Piece{p.start + head, p.length - head, p.added});
            return i + 1;
        }
        pieceStart += p.length;
    }
    return m_pieces.size();
}

void HexDocument::mergeAround(size_t index)
{
    // Joins the piece at index with the one before when they continue each other.
    if (index == 0 || index >= m_pieces.size())
        return;
    Piece &a = m_pieces[index - 1];
    const Piece &b = m_pieces[index];
    // Both must come from the same source and be adjacent there, not just in the document. Bytes
    // typed one after another meet this, as each is appended to m_added right behind the last, so
    // a typed run stays one piece.
    if (a.added == b.added && a.start + a.length == b.start) {
        a.length += b.length;
        m_pieces.erase(m_pieces.begin() + qsizetype(index));
    }
}

std::vector<HexDocument::Piece> HexDocument::splice(qint64 pos, qint64 length, const std::vector<Piece> &inserted)
{
    // The order matters: the first split may insert a piece and shift later indexes, while the
    // second, at or after pos, leaves `a` valid.
    const size_t a = splitAt(pos);
    const size_t b = splitAt(pos + length);
    std::vector<Piece> removed(m_pieces.begin() + qsizetype(a), m_pieces.begin() + qsizetype(b));
    m_pieces.erase(m_pieces.begin() + qsizetype(a), m_pieces.begin() + qsizetype(b));
    m_pieces.insert(m_pieces.begin() + qsizetype(a), inserted.begin(), inserted.end());
    m_size += lengthOf(inserted) - length;
    // The far seam is joined first, since erasing a piece there does not move the near seam at
    // `a`.
    mergeAround(a + inserted.size());
    mergeAround(a);
    return removed;
}

HexDocument::Piece HexDocument::appendAdded(const QByteArray &bytes)
{
    Piece p{m_added.size(), bytes.size(), true};
    m_added.append(bytes);
    return p;
}

void HexDocument::pushStep(Step step)
{
    // A new edit after an undo discards the steps that could have been redone. Their cost goes
    // with them, so the sum is taken again from those that remain.
    m_steps.resize(m_undoIndex);
    m_undoCost = 0;
    for (const Step &s : m_steps)
        m_undoCost += s.cost;
    m_undoCost += step.cost;
    m_steps.push_back(std::move(step));
    m_undoIndex = m_steps.size();
    // The oldest steps go when the limit is passed; the newest always stays.
    size_t drop = 0;
    // With a limit of 100 and steps costing 50, 60 and 40, the first goes and the remaining 100 is
    // allowed. A single step above the limit is kept, so the last edit can be undone.
    while (m_undoCost > m_maxUndo && drop + 1 < m_steps.size()) {
        m_undoCost -= m_steps[drop].cost;
        ++drop;
    }
    if (drop) {
        m_steps.erase(m_steps.begin(), m_steps.begin() + qsizetype(drop));
        m_undoIndex = m_steps.size();
    }
    m_modified = true;
}

void HexDocument::replace(qint64 pos, qint64 length, const QByteArray &bytes)
{
    pos = std::clamp<qint64>(pos, 0, m_size);
    length = std::clamp<qint64>(length, 0, m_size - pos);
    if (length == 0 && bytes.isEmpty())
        return;
    std::vector<Piece> inserted;
    if (!bytes.isEmpty())
        inserted.push_back(appendAdded(bytes));
    Edit e;
    e.pos = pos;
    e.inserted = inserted;
    e.removed = splice(pos, length, inserted);
    Step s;
    s.pos = pos;
    // Overwriting one byte inside a single piece removes one piece and inserts one, so it costs 1
    // + 32 * 3 = 97.
    s.cost = bytes.size() + kPieceCost * qint64(e.removed.size() + e.inserted.size() + 1);
    s.edits.push_back(std::move(e));
    pushStep(std::move(s));
}

void HexDocument::overwrite(qint64 pos, const QByteArray &bytes)
{
    pos = std::clamp<qint64>(pos, 0, m_size);
    // Near the end only the bytes that exist are replaced and the rest extends the data: 4 bytes
    // written 1 before the end replace 1 and add 3.
    replace(pos, std::min<qint64>(bytes.size(), m_size - pos), bytes);
}

// Appends the pieces covering [from, to) to `out`, joining those that continue each other. `hint`
// and `hintStart` carry the place reached from call to call, so a series of ranges costs one pass
// over the table; the ranges must therefore come in ascending order.
void HexDocument::copyRange(qint64 from, qint64 to, std::vector<Piece> &out, size_t &hint, qint64 &hintStart) const
{
    while (from < to && hint < m_pieces.size()) {
        const Piece &p = m_pieces[hint];
        const qint64 pieceEnd = hintStart + p.length;
        if (pieceEnd <= from) {
            hintStart = pieceEnd;
            ++hint;
            continue;
        }
        const qint64 offset = from - hintStart;
        const qint64 n = std::min(to, pieceEnd) - from;
        Piece part{p.start + offset, n, p.added};
        if (!out.empty() && out.back().added == part.added && out.back().start + out.back().length == part.start)
            out.back().length += n;
        else
            out.push_back(part);
        from += n;
    }
}

qint64 HexDocument::replaceAll(const QByteArray &pattern, const QByteArray &replacement, qint64 from, bool ignoreCase,
                               qint64 *lastPos)
{
    if (pattern.isEmpty() || from >= m_size)
        return 0;
    from = std::max<qint64>(0, from);
    // Every match of the present data first (they do not overlap), then one
    // new table built in a single pass.
    std::vector<qint64> matches;
    scan(pattern, from, m_size - 1, ignoreCase, [&](qint64 pos) {
        matches.push_back(pos);
        // Going on behind the match keeps matches apart: "aa" in "aaa" is found once.
        return pos + pattern.size();
    });
    if (matches.empty())
        return 0;
    Piece rep;
    // The replacement is stored once and every match refers to the same bytes, however many there
    // are.
    if (!replacement.isEmpty())
        rep = appendAdded(replacement);
    std::vector<Piece> table;
    size_t hint = 0;
    qint64 hintStart = 0;
    qint64 prev = 0;
    for (qint64 f : matches) {
        copyRange(prev, f, table, hint, hintStart);
        if (rep.length)
            table.push_back(rep);
        prev = f + pattern.size();
    }
    copyRange(prev, m_size, table, hint, hintStart);

    Step s;
    s.snapshot = true;
    // Taken before the new table replaces m_pieces; the step keeps both tables, and its cost
    // counts the pieces of each.
    s.before = m_pieces;
    s.after = table;
    s.pos = matches.front();
    s.cost = replacement.size() + kPieceCost * qint64(s.before.size() + s.after.size());
    m_pieces = std::move(table);
    m_size = lengthOf(m_pieces);
    // Gives the last match's position in the new data, moved by the size change of the matches
    // before it. With matches at 10 and 20, a pattern of 2 bytes and a replacement of 5, it is 20
    // + 1 * 3 = 23.
    if (lastPos)
        *lastPos = matches.back() + qint64(matches.size() - 1) * (replacement.size() - pattern.size());
    pushStep(std::move(s));
    return qint64(matches.size());
}

qint64 HexDocument::undo()
{
    if (!canUndo())
        return -1;
    const Step &s = m_steps[--m_undoIndex];
    if (s.snapshot) {
        m_pieces = s.before;
        m_size = lengthOf(m_pieces);
    } else {
        // Edits are taken back last to first, since each position refers to the data as it was
        // when that edit was made. Redo runs them forwards for the same reason.
        for (auto it = s.edits.rbegin(); it != s.edits.rend(); ++it)
            splice(it->pos, lengthOf(it->inserted), it->removed);
    }
    m_modified = true;
    return s.pos;
}

qint64 HexDocument::redo()
{
    if (!canRedo())
        return -1;
    const Step &s = m_steps[m_undoIndex++];
    if (s.snapshot) {
        m_pieces = s.after;
        m_size = lengthOf(m_pieces);
    } else {
        for (const Edit &e : s.edits)
            splice(e.pos, lengthOf(e.removed), e.inserted);
    }
    m_modified = true;
    return s.pos;
}

// ---------------------------------------------------------------------------
// Searching

qint64 HexDocument::scan(const QByteArray &pattern, qint64 from, qint64 lastByte, bool ignoreCase,
                        const std::function<qint64(qint64)> &onMatch) const
{
    const qint64 n = pattern.size();
    from = std::max<qint64>(0, from);
    lastByte = std::min(lastByte, m_size - 1);
    if (n == 0 || from + n - 1 > lastByte)
        return 0;
    QByteArray needle = pattern;
    if (ignoreCase)
        lowerInPlace(needle.data(), n);
    // The data is read in chunks that overlap by the pattern's length less
    // one, so a match across two chunks is seen once.
    const qint64 end = lastByte + 1;
    QByteArray buffer(std::min(end - from, kChunk + n), Qt::Uninitialized);
    qint64 at = from;
    qint64 next = from; // where the next match may start
    qint64 count = 0;
    while (at + n <= end) {
        const qint64 len = std::min<qint64>(buffer.size(), end - at);
        read(at, len, buffer.data());
        if (ignoreCase)
            lowerInPlace(buffer.data(), len);
        qint64 offset = std::max<qint64>(0, next - at);
        while (offset + n <= len) {
            const void *hit = memmem(buffer.constData() + offset, size_t(len - offset), needle.constData(), size_t(n));
            if (!hit)
                break;
            const qint64 pos = at + (static_cast<const char *>(hit) - buffer.constData());
            ++count;
            next = onMatch(pos);
            if (next < 0)
                return count;
            offset = next - at;
        }
        if (at + len >= end)
            break;
        // Steps back by one byte less than the pattern, so a match cut off by the buffer's end is
        // whole in the next one. With 4 pattern bytes the buffer holds kChunk + 4 and the next
        // starts kChunk + 1 further on. `next` wins when the callback asked to go beyond that.
        at = std::max(at + len - (n - 1), next);
    }
    return count;
}

qint64 HexDocument::find(const QByteArray &pattern, qint64 from, qint64 lastByte, bool ignoreCase) const
{
    qint64 found = -1;
    scan(pattern, from, lastByte, ignoreCase, [&found](qint64 pos) {
        found = pos;
        return qint64(-1);
    });
    return found;
}

// ---------------------------------------------------------------------------
// Saving

bool HexDocument::saveAs(const QString &path, const QString &backupPath, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The pieces are streamed into the new file while the page cache still
    // reads the old one through its open handle; the name changes over only
    // once every byte is on disk.
    AtomicFile out(path);
    // A backup path that names the target itself is ignored.
    if (!backupPath.isEmpty() && QFileInfo(backupPath).absoluteFilePath() != QFileInfo(path).absoluteFilePath())
        out.setBackupFileName(backupPath);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    // At least one byte is allocated, but an empty document skips the loop and commits an empty
    // file.
    QByteArray buffer(std::min<qint64>(std::max<qint64>(m_size, 1), kChunk), Qt::Uninitialized);
    for (qint64 at = 0; at < m_size;) {
        const qint64 n = read(at, buffer.size(), buffer.data());
        if (n <= 0) {
            out.cancelWriting();
            return fail(QStringLiteral("Could not read the data at %1").arg(at));
        }
        if (out.write(buffer.constData(), n) != n) {
            // The reason is copied before cancelWriting acts on the same object.
            const QString why = out.errorString();
            out.cancelWriting();
            return fail(why);
        }
        at += n;
    }
    if (!out.commit())
        return fail(out.errorString());
    QString reopenError;
    // Starts over from the saved file: the pieces become one run of original bytes, and the undo
    // steps, the added bytes and the modified flag are cleared. Up to the commit a failure leaves
    // the document as it was, with its undo steps.
    if (!open(path, &reopenError))
        return fail(reopenError);
    return true;
}

} // namespace zorvo
