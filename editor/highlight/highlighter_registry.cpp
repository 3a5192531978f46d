#include "editor/highlight/highlighter_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "editor/highlight/word_list_highlighter.h"
#include "platform/ini_file.h"

namespace zorvo {

namespace {

QString editSection(const QString &component) { return QStringLiteral("edit_") + component; }
QString extrasSection(const QString &component) { return component + QStringLiteral("_extras"); }

void sortNoCaseUnique(QStringList &list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList out;
    for (const QString &s : list)
        if (out.isEmpty() || out.last().compare(s, Qt::CaseInsensitive) != 0)
            out.append(s);
    list = out;
}

} // namespace

HighlighterRegistry::HighlighterRegistry() = default;
HighlighterRegistry::~HighlighterRegistry() = default;

void HighlighterRegistry::registerHighlighter(SyntaxHighlighter *highlighter, ItemKind docType)
{
    const bool known = std::any_of(m_owned.begin(), m_owned.end(),
                                   [&](const auto &p) { return p.get() == highlighter; });
    if (!known)
        m_owned.emplace_back(highlighter);
    const int index = int(m_entries.size());
    m_entries.push_back({docType, nullptr});
    HighlighterSettings *data = getHLData(index);
    data->highlighter = highlighter;
    highlighter->Tag = data;

    const QString filter = highlighter->defaultFilter();
    const int bar = filter.indexOf(QLatin1Char('|'));
    const QString text = bar < 0 ? QStringLiteral("*.*;") : filter.mid(bar + 1).trimmed() + QLatin1Char(';');
    for (QString piece : text.split(QLatin1Char(';'))) {
        piece = piece.trimmed();
        const int dot = piece.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            piece = piece.mid(dot + 1).trimmed();
        piece = piece.toUpper();
        if (piece.isEmpty())
            continue;
        // A later registration of the same extension goes in front of the earlier ones.
        auto pos = std::lower_bound(m_extensions.begin(), m_extensions.end(), piece,
                                    [](const QPair<QString, int> &e, const QString &v) {
                                        return e.first.compare(v, Qt::CaseInsensitive) < 0;
                                    });
        m_extensions.insert(pos, qMakePair(piece, index));
    }
}

void HighlighterRegistry::holdHighlighter(SyntaxHighlighter *highlighter)
{
    m_owned.emplace_back(highlighter);
    m_held.append(highlighter);
}

QList<SyntaxHighlighter *> HighlighterRegistry::heldHighlighters() const
{
    return m_held;
}

HighlighterSettings *HighlighterRegistry::getHLData(int index)
{
    if (index < 0 || index >= int(m_entries.size()))
        return nullptr;
    if (!m_entries[index].data) {
        m_data.push_back(std::make_unique<HighlighterSettings>());
        m_entries[index].data = m_data.back().get();
        m_entries[index].data->registryIndex = index;
    }
    return m_entries[index].data;
}

ItemKind HighlighterRegistry::mapDocType(ItemKind docType)
{
    switch (docType) {
    case ItemKind::JalMain: return ItemKind::JalSource;
    case ItemKind::MatLabMain: return ItemKind::MatLabSource;
    case ItemKind::SignalWorkbench: return ItemKind::PythonSource;
    default: return docType;
    }
}

int HighlighterRegistry::findEntry(const QString &ext, ItemKind docType) const
{
    if (docType != ItemKind::None) {
        const ItemKind mapped = mapDocType(docType);
        for (int i = 0; i < int(m_entries.size()); ++i)
            if (m_entries[i].docType == mapped)
                return i;
    }
    const QString key = ext.toUpper();
    auto pos = std::lower_bound(m_extensions.begin(), m_extensions.end(), key,
                                [](const QPair<QString, int> &e, const QString &v) {
                                    return e.first.compare(v, Qt::CaseInsensitive) < 0;
                                });
    if (pos == m_extensions.end() || pos->first.compare(key, Qt::CaseInsensitive) != 0
        || pos == m_extensions.begin())
        return 0;
    return pos->second;
}

int HighlighterRegistry::findLanguage(const QString &languageName) const
{
    for (int i = 0; i < int(m_entries.size()); ++i)
        if (m_entries[i].data->highlighter->getLanguageName().compare(languageName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

namespace {
QString languageFileIn(QString dir, const SyntaxHighlighter *hl, const QString &ending)
{
    // A language name such as "Tcl/Tk" must not lead into a sub-folder.
    QString name = hl->getLanguageName();
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + name + ending;
}
} // namespace

QString HighlighterRegistry::languageFile(const SyntaxHighlighter *hl, const QString &ending) const
{
    if (!m_userDir.isEmpty()) {
        const QString user = languageFileIn(m_userDir, hl, ending);
        if (QFileInfo::exists(user))
            return user;
    }
    return languageFileIn(m_programDir, hl, ending);
}

QString HighlighterRegistry::languageFileForSaving(const SyntaxHighlighter *hl, const QString &ending) const
{
    if (m_userDir.isEmpty())
        return languageFileIn(m_programDir, hl, ending);
    QDir().mkpath(m_userDir);
    return languageFileIn(m_userDir, hl, ending);
}

EditorSettings HighlighterRegistry::readEditorSettings(const IniFile &ini, const QString &componentName,
                                                         const EditorSettings &current)
{
    const QString sec = editSection(componentName);
    EditorSettings s = current;
    s.rightEdgeColor = ini.readInteger(sec, QStringLiteral("RMC"), current.rightEdgeColor);
    s.fontColor = ini.readInteger(sec, QStringLiteral("FC"), current.fontColor);
    s.fontStyle = ini.readInteger(sec, QStringLiteral("FST"), current.fontStyle) & 15;
    s.fontName = ini.readString(sec, QStringLiteral("FN"), current.fontName);
    s.fontSize = ini.readInteger(sec, QStringLiteral("FS"), current.fontSize);
    s.tabWidth = ini.readInteger(sec, QStringLiteral("tabw"), current.tabWidth);
    s.rightEdge = ini.readInteger(sec, QStringLiteral("rm"), current.rightEdge);
    s.Options = ini.readInteger(sec, QStringLiteral("Options"), 0);
    s.gutterColor = ini.readInteger(sec, QStringLiteral("GC"), current.gutterColor);
    s.gutterShowLineNumbers = ini.readBool(sec, QStringLiteral("Gsn"), current.gutterShowLineNumbers);
    s.gutterVisible = ini.readBool(sec, QStringLiteral("Gvs"), current.gutterVisible);
    return s;
}

void HighlighterRegistry::writeEditorSettings(IniFile &ini, const QString &componentName, const EditorSettings &s)
{
    const QString sec = editSection(componentName);
    ini.eraseSection(sec);
    ini.writeInteger(sec, QStringLiteral("RMC"), s.rightEdgeColor);
    ini.writeInteger(sec, QStringLiteral("BGC"), s.BackgroundColor);
    ini.writeInteger(sec, QStringLiteral("FC"), s.fontColor);
    ini.writeInteger(sec, QStringLiteral("FST"), s.fontStyle & 15);
    ini.writeString(sec, QStringLiteral("FN"), s.fontName);
    ini.writeInteger(sec, QStringLiteral("FS"), s.fontSize);
    ini.writeInteger(sec, QStringLiteral("Options"), s.Options);
    ini.writeInteger(sec, QStringLiteral("tabw"), s.tabWidth);
    ini.writeInteger(sec, QStringLiteral("rm"), s.rightEdge);
    ini.writeInteger(sec, QStringLiteral("GC"), s.gutterColor);
    ini.writeBool(sec, QStringLiteral("Gsn"), s.gutterShowLineNumbers);
    ini.writeBool(sec, QStringLiteral("Gvs"), s.gutterVisible);
}

void HighlighterRegistry::readAttributes(const IniFile &ini, SyntaxHighlighter *hl)
{
    const QString sec = hl->componentName();
    {
        const QSignalBlocker quiet(hl);
        for (int i = 0; i < hl->attributeCount(); ++i) {
            const HighlighterAttribute &a = hl->Attribute(i);
            hl->setAttributeStyle(i, ini.readInteger(sec, QStringLiteral("A%1").arg(i), a.Style));
            hl->setAttributeForeground(i, ini.readInteger(sec, QStringLiteral("F%1").arg(i), a.foreground));
            hl->setAttributeBackground(i, ini.readInteger(sec, QStringLiteral("B%1").arg(i), a.Background));
        }
    }
    hl->notifyChanged();
}

void HighlighterRegistry::writeAttributes(IniFile &ini, const SyntaxHighlighter *hl)
{
    const QString sec = hl->componentName();
    for (int i = 0; i < hl->attributeCount(); ++i) {
        const HighlighterAttribute &a = hl->Attribute(i);
        ini.writeInteger(sec, QStringLiteral("A%1").arg(i), a.Style & 15);
        ini.writeInteger(sec, QStringLiteral("F%1").arg(i), a.foreground);
        ini.writeInteger(sec, QStringLiteral("B%1").arg(i), a.Background);
    }
}

void HighlighterRegistry::readExtras(const IniFile &ini, const QString &componentName, HighlighterSettings *data)
{
    const QString sec = extrasSection(componentName);
    data->macrosEnabled = ini.readBool(sec, QStringLiteral("Macros"), false);
    data->proposalsEnabled = ini.readBool(sec, QStringLiteral("Proposals"), false);
    data->autossEnabled = ini.readBool(sec, QStringLiteral("Autoss"), false);
    data->tabColorMain = ini.readInteger(sec, QStringLiteral("tab_color_main"), clYellow);
    data->tabColorNormal = ini.readInteger(sec, QStringLiteral("tab_color_normal"), clInfoBk);
}

void HighlighterRegistry::writeExtras(IniFile &ini, const QString &componentName, const HighlighterSettings *data)
{
    const QString sec = extrasSection(componentName);
    ini.writeBool(sec, QStringLiteral("Macros"), data->macrosEnabled);
    ini.writeBool(sec, QStringLiteral("Proposals"), data->proposalsEnabled);
    ini.writeBool(sec, QStringLiteral("Autoss"), data->autossEnabled);
    ini.writeInteger(sec, QStringLiteral("tab_color_main"), data->tabColorMain);
    ini.writeInteger(sec, QStringLiteral("tab_color_normal"), data->tabColorNormal);
}

HighlighterSettings *HighlighterRegistry::loadLanguage(int entry, const IniFile &ini, std::optional<ItemKind> docType)
{
    HighlighterSettings *found = getHLData(entry);
    if (!found)
        return nullptr;
    SyntaxHighlighter *hl = found->highlighter;
    if (found->Loaded)
        return hl->Tag;
    const ItemKind mapped = mapDocType(docType ? *docType : docTypeAt(entry));
    if ((mapped == ItemKind::JalSource || mapped == ItemKind::BatchFile) && LoadCompilerSettings)
        LoadCompilerSettings(mapped, ini);
    readAttributes(ini, hl);
    if (auto *own = qobject_cast<WordListHighlighter *>(hl)) {
        bool present = false;
        QStringList words = readWordListFile(languageFile(hl, QStringLiteral("_commands.txt")), &present);
        if (present)
            own->setCommands(words);
        words = readWordListFile(languageFile(hl, QStringLiteral("_keywords.txt")), &present);
        if (present)
            own->setKeyWords(words);
    }
    HighlighterSettings *data = hl->Tag;
    bool present = false;
    QStringList lines = readWordListFile(languageFile(hl, QStringLiteral("_macros.txt")), &present);
    if (present) {
        sortNoCaseUnique(lines);
        data->Macros = lines;
    }
    lines = readWordListFile(languageFile(hl, QStringLiteral("_templates.txt")), &present);
    if (present)
        data->Templates = lines;
    readExtras(ini, hl->componentName(), data);
    data->Loaded = true;
    return data;
}

void HighlighterRegistry::writeLanguage(IniFile &ini, HighlighterSettings *data, const EditorSettings &look)
{
    const SyntaxHighlighter *hl = data->highlighter;
    writeEditorSettings(ini, hl->componentName(), look);
    writeAttributes(ini, hl);
    writeExtras(ini, hl->componentName(), data);
    data->Loaded = false;
    if (hl->Tag)
        hl->Tag->Loaded = false;
}

QString HighlighterRegistry::sampleText(const QString &ext, const SyntaxHighlighter *hl) const
{
    QString dir = m_programDir;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    QFile f(dir + QStringLiteral("edt_samp.") + ext);
    if (!ext.isEmpty() && f.open(QIODevice::ReadOnly))
        return QString::fromUtf8(f.readAll());
    return hl ? hl->sampleSource() : QString();
}

QStringList HighlighterRegistry::filterMacroLines(const QStringList &memoLines)
{
    QStringList out;
    for (int i = memoLines.size() - 1; i >= 0; --i) {
        QString line = memoLines[i].trimmed();
        if (line.size() <= 2)
            continue;
        const QChar key = line.at(0).toUpper();
        const bool keyOk = (key >= QLatin1Char('0') && key <= QLatin1Char('9'))
                           || (key >= QLatin1Char('A') && key <= QLatin1Char('Z'));
        const bool shapeOk = line.at(1) == QLatin1Char(' ')
                             || (line.at(1) == QLatin1Char('_') && line.size() > 2 && line.at(2) == QLatin1Char(' '));
        if (!keyOk || !shapeOk)
            continue;
        line[0] = key;
        out.append(line);
    }
    sortNoCaseUnique(out);
    return out;
}

bool HighlighterRegistry::saveMacros(HighlighterSettings *data, const QStringList &memoLines, QString *error)
{
    data->Macros = filterMacroLines(memoLines);
    return writeWordLines(languageFileForSaving(data->highlighter, QStringLiteral("_macros.txt")), *data->Macros,
                          error);
}

bool HighlighterRegistry::saveTemplates(HighlighterSettings *data, const QStringList &lines, QString *error)
{
    data->Templates = lines;
    return writeWordLines(languageFileForSaving(data->highlighter, QStringLiteral("_templates.txt")), lines, error);
}

bool HighlighterRegistry::saveWordList(const SyntaxHighlighter *hl, const QString &ending, const QStringList &lines,
                                       QString *error)
{
    return writeWordLines(languageFileForSaving(hl, ending), lines, error);
}

} // namespace zorvo
