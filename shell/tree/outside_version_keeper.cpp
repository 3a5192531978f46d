/*
 * Compares a tree file's present stamp with the one taken when this program last read or wrote it,
 * and copies a differing version aside. remember() has to follow each read or write made here,
 * since check() would otherwise take the program's own save for another's. check() changes neither
 * the tree file nor the remembered stamp, so it repeats its finding until the next remember().
 */
#include "shell/tree/outside_version_keeper.h"

#include <QFile>

#include "platform/atomic_file.h"
#include "shell/tree/tree_component_file.h"

namespace zorvo {

namespace {

// A copy through the checked write routine, read in pieces: a file of any
// size costs no more memory than one piece.
bool copyAside(const QString &from, const QString &to, QString *error)
{
    constexpr qint64 PieceBytes = 1 << 20;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    AtomicFile out(to);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    while (true) {
        const QByteArray piece = in.read(PieceBytes);
        if (piece.isEmpty())
            break;
        if (out.write(piece) != piece.size()) {
            *error = out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    // read() gives an empty piece both at the end and on failure, so the error decides here;
    // without this test a cut-off copy would be committed as a whole one.
    if (in.error() != QFileDevice::NoError) {
        *error = in.errorString();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace

void OutsideVersionKeeper::remember(const QString &path)
{
    m_path = path;
    m_own = FileStamp::of(path);
}

OutsideVersionKeeper::Check OutsideVersionKeeper::check(const QString &path)
{
    Check result;
    if (path.isEmpty() || path != m_path)
        return result;
    const FileStamp now = FileStamp::of(path);
    if (!now.exists || now == m_own)
        return result;
    result.changedOutside = true;
    // A version already kept gives its earlier name with keptNow left false, so the user is not
    // told twice.
    if (now == m_other && !m_otherKeptAs.isEmpty()) {
        result.keptAs = m_otherKeptAs;
        return result;
    }
    // The earlier name is cleared before copying: if the copy fails it stays empty, and the test
    // above lets the next check try again.
    m_other = now;
    m_otherKeptAs.clear();
    const QString aside = asideFileName(path, asideLabel());
    if (!copyAside(path, aside, &result.error))
        return result;
    m_otherKeptAs = aside;
    result.keptAs = aside;
    result.keptNow = true;
    return result;
}

QString OutsideVersionKeeper::keptMessage(const QString &path, const QString &keptAs, ShownTree shownTree)
{
    const QString head = QStringLiteral("Another program has changed the tree file\n") + path
                         + QStringLiteral("\nIts version is kept as\n") + keptAs;
    if (shownTree == ShownTree::WrittenNow)
        return head + QStringLiteral("\nThe tree file now holds the tree shown here.");
    return head
           + QStringLiteral("\nThe tree file keeps that version until the tree shown here changes, at the latest "
                            "until the program closes; then the tree file gets the tree shown here, and the other "
                            "version stays kept as above.");
}

} // namespace zorvo
