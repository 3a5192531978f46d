/*
 * Holds the decisions the preferences dialog needs that do not depend on any widget. The functions
 * turn what was typed, or a document's type and extension, into a number, a filter, a path, a
 * sample text or a yes/no answer. They keep no state between calls, and input they don't recognise
 * gives a fixed fallback instead of an error. The colour table and its lookup belong together: the
 * dialog works with positions in that table, so its order is part of the contract.
 */
#include "editor/prefs/editor_preferences_logic.h"

#include <QFileInfo>
#include <QStringList>

#include "platform/file_dialog_filter.h"
#include "shell/data/shared_services.h"

namespace zorvo {

// The dialog relies on fixed positions here: 0 is its black fallback, 7 the silver one, and 15
// stands for white and "no own background". Reordering the entries would silently change those
// meanings.
const std::array<BgrColor, 16> kColorGridColors = {clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple,
                                                 clTeal,  clSilver, clGray,  clRed,   clLime, clYellow,
                                                 clBlue,  clFuchsia, clAqua, clWhite};

// Compares for exact equality, so a near shade is not matched to the closest cell: clMaroon gives
// 1, while clNone or a custom colour gives -1 and the caller has to pick a fallback.
int colorGridIndex(BgrColor color)
{
    for (int i = 0; i < int(kColorGridColors.size()); ++i)
        if (kColorGridColors[size_t(i)] == color)
            return i;
    return -1;
}

int tabWidthFromText(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // The range test applies only after a successful conversion. " 4 " gives 4, while "12", "1"
    // and "abc" all give 2.
    return ok && v >= 2 && v <= 8 ? v : 2;
}

int rightEdgeFromText(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Unlike the tab width, no range is applied: "120" gives 120 and text such as "12a" gives 80.
    return ok ? v : 80;
}

QString qtFileFilter(const QString &pipeFilter)
{
    return fileDialogFilter(pipeFilter);
}

QString filterExtensions(const QString &defaultFilter)
{
    // Only the first bar splits the text: "Batch (*.bat)|*.bat;*.cmd" gives "*.bat;*.cmd". Text
    // without a bar gives an empty string.
    const int bar = defaultFilter.indexOf(QLatin1Char('|'));
    return bar < 0 ? QString() : defaultFilter.mid(bar + 1);
}

QString defaultCompilerNotesFile()
{
    QString dir = userDataDir();
    // The slash is added only to a non-empty folder; otherwise the result would turn into a path
    // at the root instead of a bare file name.
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // completeBaseName() drops only the last suffix, so a program named "my.tool.exe" gives
    // "my.tool_compiler_notes.txt".
    return dir + QFileInfo(programFileName()).completeBaseName() + QStringLiteral("_compiler_notes.txt");
}

QString builtinSampleText(const QString &languageName)
{
    // Built on the first call and reused. The first string of a pair has to equal the
    // highlighter's language name apart from case, or the lookup below misses it.
    static const QList<QPair<QString, QString>> samples = {
        {"HTML", "<!DOCTYPE html>\n<html>\n<!-- a comment -->\n<head><title>Sample</title></head>\n"
                 "<body bgcolor=\"#FFFFFF\">\n  <p class='note'>Text &amp; more</p>\n</body>\n</html>\n"},
        {"MS-DOS Batch", "@echo off\nrem a comment\nset NAME=world\nif exist %1 goto done\n"
                         "echo Hello %NAME%\n:done\n"},
        {"Cascading Style Sheet", "/* a comment */\nbody {\n  color: #000080;\n  margin: 0 4px;\n}\n"
                                  "a:hover { text-decoration: underline; }\n"},
        {"INI", "; a comment\n[section]\nkey=value\nnumber=42\n"},
        {"Borland Forms", "object Form1: TForm1\n  Caption = 'Sample'\n  Width = 320\nend\n"},
        {"Inno Setup Script", "; a comment\n[Setup]\nAppName=Sample\n[Files]\n"
                              "Source: \"a.exe\"; DestDir: \"{app}\"\n"},
        {"JavaScript", "// a comment\nfunction add(a, b) {\n  var s = \"sum\";\n  return a + b * 2;\n}\n"},
        {"MS VBScript", "' a comment\nDim count\ncount = 10\nIf count > 5 Then\n  MsgBox \"large\"\nEnd If\n"},
        {"NQC", "// a comment\ntask main()\n{\n  int speed = 7;\n  OnFwd(OUT_A);\n}\n"},
        {"Tcl/Tk", "# a comment\nproc add {a b} {\n  set s \"sum\"\n  return [expr $a + $b]\n}\n"},
        {"XML", "<?xml version=\"1.0\"?>\n<!-- a comment -->\n<items count=\"2\">\n"
                "  <item>text</item>\n  <![CDATA[raw]]>\n</items>\n"},
        {"H8 assembler", "; a comment\n        mov.w   #h'10,r0\nloop:   dec.w   #1,r0\n        bne     loop\n"},
        {"PHP", "<?php\n// a comment\n$count = 10;\necho \"Count: $count\";\n?>\n"},
        {"SynGen Msg", "TSynSampleSyn\ntk\n\nsensitive\n"},
        {"C#", "// a comment\nclass Sample {\n  static void Main() {\n    string s = \"text\";\n"
               "    int n = 42;\n  }\n}\n"},
        {"68HC11 Assembler", "* a comment\n        ldaa    #$10\nloop    deca\n        bne     loop\n"},
        {"Object Pascal", "{ a comment }\nprocedure Sample;\nvar\n  s: string;\nbegin\n"
                          "  s := 'text';\n  Inc(Count, 42);\nend;\n"},
        {"Visual Basic", "' a comment\nSub Sample()\n  Dim s As String\n  s = \"text\"\nEnd Sub\n"},
        {"Java", "// a comment\npublic class Sample {\n  public static void main(String[] args) {\n"
                 "    int n = 42;\n  }\n}\n"},
        {"SQL", "-- a comment\nSELECT name, COUNT(*)\n  FROM items\n WHERE price > 10\n GROUP BY name;\n"},
        {"General", "A plain text sample.\nLine two, 42 characters wide or so.\n"},
    };
    for (const auto &s : samples)
        if (s.first.compare(languageName, Qt::CaseInsensitive) == 0)
            return s.second;
    return {};
}

bool showsBatchPage(ItemKind docType, const QString &ext)
{
    // The extension counts only while the document has no type. A typed document that happens to
    // be named "x.bat" does not get the page.
    return docType == ItemKind::BatchFile
           || (docType == ItemKind::None && ext.compare(QLatin1String("bat"), Qt::CaseInsensitive) == 0);
}

bool showsCompilerPage(ItemKind docType, const QString &ext)
{
    return isJalKind(docType)
           || (docType == ItemKind::None && ext.compare(QLatin1String("jal"), Qt::CaseInsensitive) == 0);
}

bool showsWordListPages(ItemKind docType)
{
    // Goes by type alone: an untyped document with the extension "jal" gets the compiler page but
    // not these pages.
    return isJalKind(docType) || docType == ItemKind::TiBasic || docType == ItemKind::MatLabSource
           || docType == ItemKind::PicAssembler || docType == ItemKind::TiBzc;
}

bool showsMainTabColor(ItemKind docType)
{
    return isJalKind(docType) || projectLanguageOf(docType) == ProjectLanguage::MatLab;
}

} // namespace zorvo
