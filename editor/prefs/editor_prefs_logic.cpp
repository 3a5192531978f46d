/*
 * Helper rules behind the preferences dialog: turning typed text into numbers, converting file
 * filters, deciding which pages a document type gets, and tracking which compiler settings have
 * been read. The last part keeps state: two sets, one for JAL and one for batch, hold the
 * addresses of settings objects already filled from the settings file. The loader hooked into the
 * registry reads on every call and marks the object, while EnsureCompilerSettingsRead reads just
 * when the mark is absent.
 */
#include "editor/prefs/editor_prefs_logic.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include "editor/compile/compiler_sets.h"
#include "editor/highlight/highlighter_registry.h"
#include "platform/ini_file.h"
#include "shell/data_module.h"

const std::array<TColor, 16> kColorGridColors = {clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple,
                                                 clTeal,  clSilver, clGray,  clRed,   clLime, clYellow,
                                                 clBlue,  clFuchsia, clAqua, clWhite};

// Matches exactly, with no nearest colour: clWhite gives 15, a shade outside the grid gives -1.
int ColorGridIndex(TColor color)
{
    for (int i = 0; i < int(kColorGridColors.size()); ++i)
        if (kColorGridColors[size_t(i)] == color)
            return i;
    return -1;
}

int TabWidthFromText(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Out-of-range widths fall back to 2 instead of being clamped, so "9" gives 2, not 8.
    return ok && v >= 2 && v <= 8 ? v : 2;
}

int RightEdgeFromText(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Any integer passes, negative ones included; 80 replaces only text that does not parse.
    return ok ? v : 80;
}

QString QtFileFilter(const QString &pipeFilter)
{
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken in pairs, so an unpaired last part is dropped. "Exe|*.exe;*.com" becomes
    // "Exe (*.exe *.com)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i].trimmed();
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')).trimmed();
        if (!desc.contains(QLatin1Char('(')))
            desc += QStringLiteral(" (") + patterns + QLatin1Char(')');
        out.append(desc);
    }
    return out.join(QStringLiteral(";;"));
}

QString FilterExtensions(const QString &defaultFilter)
{
    const int bar = defaultFilter.indexOf(QLatin1Char('|'));
    return bar < 0 ? QString() : defaultFilter.mid(bar + 1);
}

QString DefaultCompilerNotesFile()
{
    QString dir = WritableProgramDir();
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QFileInfo(ProgramFileName()).completeBaseName() + QStringLiteral("_compiler_notes.txt");
}

// The extension counts only when docType is 0; any other type overrides it.
bool ShowsBatchPage(int docType, const QString &ext)
{
    return docType == 6 || (docType == 0 && ext.compare(QLatin1String("bat"), Qt::CaseInsensitive) == 0);
}

bool ShowsCompilerPage(int docType, const QString &ext)
{
    return docType == 3 || docType == 4
           || (docType == 0 && ext.compare(QLatin1String("jal"), Qt::CaseInsensitive) == 0);
}

bool ShowsWordListPages(int docType)
{
    return docType == 3 || docType == 4 || (docType >= 51 && docType <= 54);
}

bool ShowsMainTabColor(int docType)
{
    return docType == 3 || docType == 4 || docType == 52 || docType == 61;
}

namespace {
// Keyed by address, so an entry says nothing about the object's present contents.
QSet<const CompilerSettings *> &readJal()
{
    static QSet<const CompilerSettings *> s;
    return s;
}
QSet<const CompilerSettings *> &readBatch()
{
    static QSet<const CompilerSettings *> s;
    return s;
}
} // namespace

void WireCompilerSettingsLoader(THighlighterRegistry &registry, CompilerSettings &settings)
{
    // The callback keeps this pointer, so the settings object must outlive its use by the
    // registry.
    CompilerSettings *target = &settings;
    registry.LoadCompilerSettings = [target](int mappedDocType, const IniFile &ini) {
        // Every first apply (and every apply after a save) reads the file again.
        ReadCompilerSets(*target, ini, mappedDocType);
        if (mappedDocType == 4)
            readJal().insert(target);
        else if (mappedDocType == 6)
            readBatch().insert(target);
    };
}

bool EnsureCompilerSettingsRead(CompilerSettings &settings, const IniFile &ini, int mappedDocType)
{
    QSet<const CompilerSettings *> *done = mappedDocType == 4 ? &readJal()
                                           : mappedDocType == 6 ? &readBatch()
                                                                : nullptr;
    // Types other than 4 and 6 have no set and are never read here.
    if (!done || done->contains(&settings))
        return false;
    ReadCompilerSets(settings, ini, mappedDocType);
    done->insert(&settings);
    return true;
}

// Makes the next ensure call read again; without it, a new object at a reused address would count
// as already read.
void ForgetCompilerSettingsRead(const CompilerSettings &settings)
{
    readJal().remove(&settings);
    readBatch().remove(&settings);
}
