#include "shell/data/item_kinds.h"

#include "shell/data/app_paths.h"
#include "shell/data/file_assoc_table.h"

const std::array<QString, ItemKindNameCount> ItemKindNames = {
    QStringLiteral("None"),
    QStringLiteral("HTML / RTF editor"),
    QStringLiteral("ASCII editor"),
    QStringLiteral("(main) JAL CodeEditor + Compiler"),
    QStringLiteral("JAL CodeEditor"),
    QStringLiteral("Executable"),
    QStringLiteral("Batch CodeEditor + Launcher"),
    QStringLiteral("Windows Associate"),
    QStringLiteral("Default Audio (recommended)"),
    QStringLiteral("MediaPlayer"),
    QStringLiteral("QuickTime"),
    QStringLiteral("Sonivex"),
    QStringLiteral("(main) PICbsc CodeEditor + Compiler"),
    QStringLiteral("PICbsc CodeEditor"),
    QStringLiteral("Webbrowser (IE)"),
    QStringLiteral("Webbrowser (Mozilla)"),
    QStringLiteral("Webbrowser External"),
    QStringLiteral("(main) XCSB CodeEditor + Compiler"),
    QStringLiteral("XCSB CodeEditor"),
    QStringLiteral("AutoIt CodeEditor"),
    QStringLiteral("PHP CodeEditor"),
    QStringLiteral("Graphics"),
    QStringLiteral("Inno Setup CodeEditor"),
    QStringLiteral("Stack Analyzer"),
    QStringLiteral("INI-file CodeEditor"),
    QStringLiteral("Delphi Forms CodeEditor"),
    QStringLiteral("NQC CodeEditor"),
    QStringLiteral("Python CodeEditor"),
    QStringLiteral("TCTLK CodeEditor"),
    QStringLiteral("XML CodeEditor"),
    QStringLiteral("H8 CodeEditor"),
    QStringLiteral("JavaScript CodeEditor"),
    QStringLiteral("PICasm CodeEditor"),
    QStringLiteral("Basic87X CodeEditor"),
    QStringLiteral("MSG CodeEditor"),
    QStringLiteral("LEGOasm CodeEditor"),
    QStringLiteral("C# CodeEditor"),
    QStringLiteral("HC11 CodeEditor"),
    QStringLiteral("Pascal CodeEditor"),
    QStringLiteral("VB CodeEditor"),
    QStringLiteral("Java CodeEditor"),
    QStringLiteral("SQL CodeEditor"),
    QStringLiteral("HTML Wysiwyg Editor"),
    QStringLiteral("CSS Editor"),
    QStringLiteral("JAL 2k Viewer"),
    QStringLiteral("Vector Editor"),
    QStringLiteral("General Viewer"),
    QStringLiteral("MainNode"),
    QStringLiteral("Hex Editor"),
    QStringLiteral("OLE container"),
    QStringLiteral("Time Series"),
    QStringLiteral("TI-Basic"),
    QStringLiteral("MatLab"),
    QStringLiteral("PIC assembler"),
    QStringLiteral("TI-BZC"),
    QStringLiteral("New Test Module"),
    QStringLiteral("Unknown"),
    QStringLiteral("Data Acquisition"),
    QStringLiteral("VB-Script"),
    QStringLiteral("Java-Script"),
    QStringLiteral("Xteq Tweaking"),
    QStringLiteral("MatLab Codeeditor + Compiler"),
    QStringLiteral("Python Codeeditor + Compiler"),
    QStringLiteral("Revara DodoVedez"),
};

TItemKind KindFromName(const QString &name)
{
    for (int i = 0; i < ItemKindNameCount; ++i) {
        if (ItemKindNames[size_t(i)] == name)
            return i;
    }
    return 0;
}

QString ItemKindName(TItemKind kind)
{
    if (kind < 0 || kind >= ItemKindNameCount)
        return {};
    return ItemKindNames[size_t(kind)];
}

TItemKind MainKindOf(TItemKind kind)
{
    switch (kind) {
    case ikJalSource: return ikJalMain;
    case ikPythonSource: return ikPythonMain;
    case ikMatLabSource: return ikMatLabMain;
    default: return kind;
    }
}

TItemKind KindOfTarget(const QString &target, TItemKind *alternativeKind)
{
    TItemKind alt = 0;
    TItemKind kind = 0;
    QString ext = ExtractFileExt(target).toUpper().trimmed();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);

    if (IsInternetUrl(target)) {
        kind = ikUrl;
    } else if (ext == QLatin1String("URL")) {
        kind = ikInternetShortcut;
    } else if (ext == QLatin1String("LNK")) {
        kind = ikShellLink;
    } else if (ext == QLatin1String("STACK")) {
        kind = 23;
    } else if (ext == QLatin1String("2K_BORDER")) {
        kind = 44;
    } else if (target.contains(QLatin1Char('@'))) {
        kind = ikMailAddress;
    } else {
        // page.html#part looks up "HTML"
        const int hash = ext.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            ext.truncate(hash);
        if (const FileAssocRow *row = fileAssocTable().find(ext)) {
            alt = row->kind2;
            kind = row->kind;
        }
    }
    if (alt == 0)
        alt = kind;
    if (alternativeKind)
        *alternativeKind = alt;
    return kind;
}

bool IsMailtoLink(const QString &text)
{
    return text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
}

bool IsInternetUrl(const QString &text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive);
}

bool IsUrl(const QString &text)
{
    return IsInternetUrl(text) || text.startsWith(QLatin1String("file:///"), Qt::CaseInsensitive);
}
