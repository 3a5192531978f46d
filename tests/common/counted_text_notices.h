#pragma once
// What makes QScintilla count the characters from the start of the document
// to the place of a change or of the caret, a walk over the whole document
// for a key at the end of a big file:
// - every notice Scintilla sends after text was inserted or deleted (QScintilla
//   turns each into an accessibility notice with a character offset);
// - every caret move, once the editor's accessibility object is QScintilla's
//   own (the one with a text interface).
// Records the first kind for one editor while it lives.
#include <QAccessible>
#include <QObject>
#include <QStringList>
#include <Qsci/qsciscintillabase.h>

namespace testsupport {

class CountedTextNotices
{
public:
    explicit CountedTextNotices(QsciScintillaBase *editor)
        : m_editor(editor)
    {
        m_connection = QObject::connect(editor, &QsciScintillaBase::SCN_MODIFIED,
                                        [this](int, int type, const char *, int, int, int, int, int, int, int) {
                                            if (type & QsciScintillaBase::SC_MOD_INSERTTEXT)
                                                m_seen << QStringLiteral("inserted");
                                            if (type & QsciScintillaBase::SC_MOD_DELETETEXT)
                                                m_seen << QStringLiteral("deleted");
                                        });
    }
    ~CountedTextNotices() { QObject::disconnect(m_connection); }
    CountedTextNotices(const CountedTextNotices &) = delete;
    CountedTextNotices &operator=(const CountedTextNotices &) = delete;

    // The counted notices since the last call, one word each.
    QStringList take()
    {
        const QStringList out = m_seen;
        m_seen.clear();
        return out;
    }
    // Whether caret moves are counted too.
    bool countsCaretMoves() const
    {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_editor);
        return iface && iface->textInterface();
    }

private:
    QsciScintillaBase *m_editor;
    QStringList m_seen;
    QMetaObject::Connection m_connection;
};

} // namespace testsupport
