#include "editor/marks/special_marks_window.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editor/keys/editor_menu.h"
#include "editor/marks/project_bookmarks.h"
#include "editor/window/text_marks.h"
#include "editor/window/code_editor_window.h"
#include "platform/ini_file.h"
#include "platform/ini_range.h"
#include "shell/data/shared_services.h"
#include "shell/main_window/main_window_dispatch.h"
#include "shell/data/item_kinds.h"

namespace {

constexpr int MarkRole = Qt::UserRole + 1;

bool writesLinks(ItemKind kind)
{
    return projectLanguageOf(kind) != ProjectLanguage::None;
}

// The open main program of a source's language (kinds 4, 27, 52 and the
// main kinds themselves).
CodeEditorWindow *mainProgramOf(ItemKind kind)
{
    if (!writesLinks(kind))
        return nullptr;
    const ItemKind mainKind = MainKindOf(kind);
    for (CodeEditorWindow *e : CodeEditorWindow::OpenEditors())
        if (e->IsMainFile && e->Kind == mainKind)
            return e;
    return nullptr;
}

QRect specialMarksScreenOf(const QRect &frame)
{
    QScreen *s = QGuiApplication::screenAt(frame.center());
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

bool OwnsSpecialMarks(ItemKind kind)
{
    return IsMainProgramKind(kind) || isTiCalculatorKind(kind) || isWindowsScriptKind(kind);
}

SpecialMarksWindow *SpecialMarksFor(CodeEditorWindow *editor)
{
    if (!editor)
        return nullptr;
    if (editor->SpecialMarksForm)
        return editor->SpecialMarksForm;
    CodeEditorWindow *main = mainProgramOf(editor->Kind);
    return main ? main->SpecialMarksForm.data() : nullptr;
}

SpecialMarksWindow::SpecialMarksWindow(CodeEditorWindow *owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
    , SpecialMarksOwner(owner)
{
    setObjectName(QStringLiteral("specialMarksWindow"));
    setWindowTitle(QStringLiteral("Special Marks"));
    resize(260, 200);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    markTree = new QTreeWidget(this);
    markTree->setObjectName(QStringLiteral("tree_bookmarks"));
    markTree->setHeaderHidden(true);
    markTree->setRootIsDecorated(false);
    markTree->setExpandsOnDoubleClick(false);
    markTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette p = markTree->palette();
    p.setColor(QPalette::Base, QColor(255, 255, 160));
    markTree->setPalette(p);
    layout->addWidget(markTree);

    m_root = new QTreeWidgetItem(markTree);
    m_root->setIcon(0, TextMarks::image(15));
    m_root->setText(0, owner ? StoredFileBaseName(owner->FileName) : QString());
    m_root->setExpanded(true);
    markTree->viewport()->installEventFilter(this);
}

QString SpecialMarksWindow::projectFile() const
{
    return SpecialMarksOwner ? ProjectFileName(SpecialMarksOwner->FileName) : QString();
}

QTreeWidgetItem *SpecialMarksWindow::rowItem(int row) const
{
    return row >= 1 && row <= m_root->childCount() ? m_root->child(row - 1) : nullptr;
}

QTreeWidgetItem *SpecialMarksWindow::addRowItem(const DocLinkRow &row)
{
    auto *item = new QTreeWidgetItem(m_root);
    item->setText(0, row.text());
    item->setIcon(0, TextMarks::image(14));
    item->setData(0, MarkRole, row.mark);
    m_root->setExpanded(true);
    return item;
}

void SpecialMarksWindow::LoadSpecialMarks()
{
    CodeEditorWindow *owner = SpecialMarksOwner;
    if (!owner)
        return;
    const IniFile ini(projectFile());
    const bool visible = ini.readBool(kSpecialMarksSection, QStringLiteral("formvis"), false);
    const QPoint stored(ini.readInteger(kSpecialMarksSection, QStringLiteral("left"), x()),
                        ini.readInteger(kSpecialMarksSection, QStringLiteral("top"), y()));
    resize(readIntegerInRange(ini, kSpecialMarksSection, QStringLiteral("width"), width(), 80), height());

    for (int mark = DocLinkList::First; mark <= DocLinkList::Last; ++mark) {
        int line = 0;
        QString file;
        if (!DocLinkList::parseValue(ini.readString(kSpecialMarksSection, DocLinkList::key(mark), QString()), line,
                                     file))
            continue;
        // The stored number is the diagram's link number: it is kept.
        if (!Links.take(mark))
            continue;
        if (SameDocumentPath(file, owner->FileName)) {
            owner->DocLinkLine = line;
            Links.addRow(mark, line, owner->FileName);
            markTree->setCurrentItem(addRowItem(Links.rows().back()));
            LastSpecialMarkNumber = mark - 49;
            owner->Marks().placeDocLink(mark, line);
        } else {
            Links.addRow(mark, line, file);
            addRowItem(Links.rows().back());
        }
    }
    setVisible(visible);
    const QRect frame(stored, frameGeometry().size());
    move(KeepOnScreen(frame, specialMarksScreenOf(frame)));
}

bool SpecialMarksWindow::SaveSpecialMarks(CodeEditorWindow *editor, QString *error)
{
    if (!editor || !SpecialMarksOwner || !writesLinks(editor->Kind))
        return true;
    const QString file = projectFile();
    IniFile ini(file);
    bool changed = false;
    if (editor == SpecialMarksOwner && editor->IsMainFile) {
        ini.writeBool(kSpecialMarksSection, QStringLiteral("formvis"), isVisible());
        ini.writeInteger(kSpecialMarksSection, QStringLiteral("left"), pos().x());
        ini.writeInteger(kSpecialMarksSection, QStringLiteral("top"), pos().y());
        ini.writeInteger(kSpecialMarksSection, QStringLiteral("width"), width());
        changed = true;
    }
    for (int mark : editor->Marks().docLinks()) {
        if (!SameDocumentPath(Links.fileOf(mark), editor->FileName))
            continue;
        const int line = editor->Marks().docLinkLine(mark);
        ini.writeString(kSpecialMarksSection, DocLinkList::key(mark),
                        QString::number(line) + QLatin1Char(',') + editor->FileName);
        changed = true;
        // The row follows, so that opening the file again finds the line.
        if (QTreeWidgetItem *item = rowItem(FindMarkRow(mark)))
            item->setText(0, DocLinkRow{mark, line, Links.fileOf(mark)}.text());
    }
    if (!changed)
        return true;
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!ini.updateFile()) {
        if (error)
            *error = ini.errorString();
        return false;
    }
    return true;
}

void SpecialMarksWindow::RestoreFileSpecialMarks(CodeEditorWindow *editor)
{
    if (!editor)
        return;
    for (int mark = DocLinkList::First; mark <= DocLinkList::Last; ++mark) {
        if (!SameDocumentPath(Links.fileOf(mark), editor->FileName))
            continue;
        if (QTreeWidgetItem *item = rowItem(FindMarkRow(mark))) {
            editor->DocLinkLine = DocLinkList::lineOfRowText(item->text(0));
            editor->Marks().placeDocLink(mark, editor->DocLinkLine);
        }
    }
}

int SpecialMarksWindow::AllocSpecialMark()
{
    return Links.allocate();
}

int SpecialMarksWindow::AddSpecialMark(int line, CodeEditorWindow *editor)
{
    if (!editor)
        return 0;
    const int mark = AllocSpecialMark();
    if (mark == 0)
        return 0; // all ten are taken: no eleventh link
    LastSpecialMarkNumber = mark - 49;
    Links.addRow(mark, line, editor->FileName);
    markTree->setCurrentItem(addRowItem(Links.rows().back()));
    sendChildCommand(editor, ccSetSpecialMark, mark, this);
    return mark;
}

int SpecialMarksWindow::FindMarkRow(int mark) const
{
    for (int i = 0; i < m_root->childCount(); ++i)
        if (m_root->child(i)->data(0, MarkRole).toInt() == mark)
            return i + 1;
    return 0;
}

void SpecialMarksWindow::SelectMark(int mark)
{
    QTreeWidgetItem *item = rowItem(FindMarkRow(mark));
    if (!item)
        return;
    markTree->setCurrentItem(item);
    LastSpecialMarkNumber = mark - 49;
}

void SpecialMarksWindow::ActivateMark(int mark)
{
    QTreeWidgetItem *item = rowItem(FindMarkRow(mark));
    if (!item)
        return;
    markTree->setCurrentItem(item);
    ClickRow(item);
}

void SpecialMarksWindow::RemoveMark(int mark)
{
    const int row = FindMarkRow(mark);
    if (row == 0)
        return;
    delete rowItem(row);
    Links.remove(mark);
    // The key goes at once, before any document is saved.
    const QString file = projectFile();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    IniFile ini(file);
    if (!ini.valueExists(kSpecialMarksSection, DocLinkList::key(mark)))
        return;
    ini.deleteKey(kSpecialMarksSection, DocLinkList::key(mark));
    ini.updateFile();
}

void SpecialMarksWindow::ClickRow(QTreeWidgetItem *item)
{
    if (!item || item->parent() != m_root || !SpecialMarksOwner)
        return;
    const int mark = item->data(0, MarkRole).toInt();
    if (mark <= 0)
        return;
    const QString file = DocLinkList::fileOfRowText(item->text(0));
    // A link whose file is gone keeps its row and opens nothing.
    if (!QFileInfo::exists(file) && !CodeEditorWindow::EditorShowing(file))
        return;
    SpecialMarksOwner->RequestFile = file;
    sendChildCommand(ChildWindow::mainForm(), ccGotoSpecialMark, mark, SpecialMarksOwner.data());
}

bool SpecialMarksWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == markTree->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *m = static_cast<QMouseEvent *>(event);
        QTreeWidgetItem *item = markTree->itemAt(m->position().toPoint());
        if (!item)
            item = markTree->currentItem();
        ClickRow(item);
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

void OpenEditorSpecialMarks(CodeEditorWindow *editor)
{
    if (OwnsSpecialMarks(editor->Kind)) {
        if (!editor->SpecialMarksForm)
            editor->SpecialMarksForm = new SpecialMarksWindow(editor);
        editor->SpecialMarksForm->LoadSpecialMarks();
    } else if (SpecialMarksWindow *w = SpecialMarksFor(editor)) {
        w->RestoreFileSpecialMarks(editor);
    }
}

void CloseEditorSpecialMarks(CodeEditorWindow *editor)
{
    if (!writesLinks(editor->Kind))
        return;
    SpecialMarksWindow *w = SpecialMarksFor(editor);
    if (!w)
        return;
    w->SaveSpecialMarks(editor);
    // A main program that closes before the other files of its project
    // stores their links too: afterwards there is no window to take them.
    if (editor->IsMainFile && w->SpecialMarksOwner == editor)
        for (CodeEditorWindow *other : CodeEditorWindow::OpenEditors())
            if (other != editor && other->Kind != editor->Kind && mainProgramOf(other->Kind) == editor)
                w->SaveSpecialMarks(other);
}

void GotoMarkLine(CodeEditorWindow *editor, int mark)
{
    const int line = editor ? editor->Marks().docLinkLine(mark) : 0;
    if (line <= 0)
        return;
    editor->LastCaretLine = 0;
    editor->GotoLineNr(line);
}

void ToggleSpecialMarksWindow(CodeEditorWindow *editor)
{
    SpecialMarksWindow *w = editor->SpecialMarksForm;
    if (!w)
        return;
    if (w->isVisible()) {
        w->hide();
    } else {
        w->show();
        w->raise();
    }
}

void InstallSpecialMarks()
{
    editorMenuHooks().testLinkerMarks = ToggleSpecialMarksWindow;
    ShellRelays::hasMarkList = [](ChildWindow *mainEditor) {
        auto *e = qobject_cast<CodeEditorWindow *>(mainEditor);
        return e && e->SpecialMarksForm;
    };
    ShellRelays::addMark = [](ChildWindow *mainEditor, ChildWindow *sender, int line) {
        auto *e = qobject_cast<CodeEditorWindow *>(mainEditor);
        auto *s = qobject_cast<CodeEditorWindow *>(sender);
        if (e && s && e->SpecialMarksForm)
            e->SpecialMarksForm->AddSpecialMark(line, s);
    };
    ShellRelays::selectMark = [](ChildWindow *mainEditor, int mark) {
        if (auto *e = qobject_cast<CodeEditorWindow *>(mainEditor); e && e->SpecialMarksForm)
            e->SpecialMarksForm->SelectMark(mark);
    };
    ShellRelays::removeMark = [](ChildWindow *mainEditor, ChildWindow *, int mark) {
        if (auto *e = qobject_cast<CodeEditorWindow *>(mainEditor); e && e->SpecialMarksForm)
            e->SpecialMarksForm->RemoveMark(mark);
    };
    ShellRelays::activateMark = [](ChildWindow *sourceEditor, int mark) {
        if (auto *e = qobject_cast<CodeEditorWindow *>(sourceEditor); e && e->SpecialMarksForm)
            e->SpecialMarksForm->ActivateMark(mark);
    };
    ShellRelays::gotoMark = [](ChildWindow *window, int mark) {
        GotoMarkLine(qobject_cast<CodeEditorWindow *>(window), mark);
    };
}
