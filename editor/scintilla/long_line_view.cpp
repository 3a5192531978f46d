#include "editor/scintilla/long_line_view.h"

#include <Qsci/qsciscintilla.h>

namespace zorvo {

LongLineView::LongLineView(QsciScintilla *editor)
    : QObject(editor), m_editor(editor),
      m_blinkPeriod(editor->SendScintilla(QsciScintillaBase::SCI_GETCARETPERIOD))
{
    using B = QsciScintillaBase;
    editor->SendScintilla(B::SCI_SETLAYOUTCACHE, static_cast<unsigned long>(B::SC_CACHE_PAGE));
    // Every move of the caret and every change comes with one of these
    // before it is seen; a caret only blinks in an editor with the focus.
    connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) { updateCaret(); });
    connect(editor, &QsciScintillaBase::SCN_FOCUSIN, this, &LongLineView::updateCaret);
}

void LongLineView::updateCaret()
{
    using B = QsciScintillaBase;
    const long line = m_editor->SendScintilla(B::SCI_LINEFROMPOSITION, m_editor->SendScintilla(B::SCI_GETCURRENTPOS));
    const long length = m_editor->SendScintilla(B::SCI_GETLINEENDPOSITION, line)
                        - m_editor->SendScintilla(B::SCI_POSITIONFROMLINE, line);
    const long period = length > SteadyCaretLineLength ? 0 : m_blinkPeriod;
    if (m_editor->SendScintilla(B::SCI_GETCARETPERIOD) != period)
        m_editor->SendScintilla(B::SCI_SETCARETPERIOD, static_cast<unsigned long>(period));
}

} // namespace zorvo
