#include "editor/scintilla/text_change_notices.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <Qsci/qsciscintilla.h>

namespace zorvo {

namespace {

const char *const AttachedProperty = "zorvoTextChangeNotices";

// A plain accessibility object for the editors that carry change notices,
// while nothing reads them: QScintilla's own counts characters from the
// start of the document at every caret move.
QAccessibleInterface *plainEditorAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String("QsciScintillaBase") || !object || !object->isWidgetType()
        || !object->property(AttachedProperty).toBool() || QAccessible::isActive())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::EditableText);
}

} // namespace

unsigned long TextChangeNotices::eventMask()
{
    using B = QsciScintillaBase;
    return B::SC_MOD_BEFOREINSERT | B::SC_MOD_BEFOREDELETE | B::SC_MOD_CHANGEFOLD | B::SC_MOD_CHANGEMARKER
           | B::SC_MOD_CHANGELINESTATE | B::SC_MOD_CHANGEMARGIN | B::SC_MOD_CHANGEANNOTATION | B::SC_MOD_CONTAINER
           | B::SC_MOD_LEXERSTATE | B::SC_MOD_CHANGETABSTOPS;
}

TextChangeNotices::TextChangeNotices(QsciScintilla *editor)
    : QObject(editor)
{
    if (QAccessible::isActive()) {
        connect(editor, &QsciScintilla::textChanged, this, &TextChangeNotices::textChanging);
        return;
    }
    m_active = true;
    // Factories asked last are installed last; QScintilla installs its own
    // when its first editor is made, which is before this one.
    static const bool installed = [] {
        QAccessible::installFactory(plainEditorAccessible);
        return true;
    }();
    Q_UNUSED(installed)
    editor->setProperty(AttachedProperty, true);
    editor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, eventMask());
    connect(editor, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int, int type, const char *, int, int, int, int, int, int, int) {
                if (type & (QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE))
                    emit textChanging();
            });
}

} // namespace zorvo
