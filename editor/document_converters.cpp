/*
 * Holds the registries through which the editor reaches language tools by document kind: one for
 * line converters, prefilled for the script kinds, and one for tree builders, compile handlers and
 * log parsers. Registering a kind again replaces its entry, and look-ups return a pointer into the
 * map or nullptr. The converter calls give a neutral answer when the entry or its function is
 * absent, so callers need not check first.
 */
#include "editor/document_converters.h"

#include <map>
#include <memory>

#include "editor/script_sections.h"

namespace zorvo {

namespace {

std::map<ItemKind, DocumentConverter> builtinConverters()
{
    std::map<ItemKind, DocumentConverter> m;
    for (ItemKind kind : {ItemKind::PythonSource, ItemKind::MatLabSource, ItemKind::MatLabMain, ItemKind::PythonMain}) {
        const QChar c = scriptCommentCharForKind(kind);
        // Whether the last file loaded held commented sections. Only such a
        // file is one of the program's scripts: commenting any other on the
        // way out would turn its code into comments from the first line that
        // merely begins with a section name ("initialization_done = False").
        auto stored = std::make_shared<bool>(false);
        // The fields are filled by position: load, save, an empty lastLoadNeedsSave, then the
        // stored-form query. shownLineOf stays empty, so movesLines is false for these kinds. The
        // flag is shared by copies of the converter and describes just the latest load of its
        // kind, so it has to be asked for before another document of that kind is loaded.
        m[kind] = DocumentConverter{
            [c, stored](QStringList &lines, const QString &) { *stored = uncommentScriptSections(lines, c); },
            [c](QStringList &lines, const QString &) { commentScriptSections(lines, false, c); },
            {},
            [stored] { return *stored; }};
    }
    return m;
}

std::map<ItemKind, DocumentConverter> &converters()
{
    // Built on first use, so a registration made at any time finds the built-in entries already
    // there and can replace them.
    static std::map<ItemKind, DocumentConverter> m = builtinConverters();
    return m;
}

struct Services {
    std::map<ItemKind, CodeTreeService> trees;
    std::map<ItemKind, CompileHandler> compilers;
    std::map<ItemKind, LogLineParser> parsers;
};

Services &services()
{
    static Services s;
    return s;
}

template <typename T>
const T *lookup(const std::map<ItemKind, T> &m, ItemKind kind)
{
    const auto it = m.find(kind);
    // The pointer stays valid while other kinds are added, because map elements do not move.
    // Removing this kind or resetting the registry ends it.
    return it == m.end() ? nullptr : &it->second;
}

} // namespace

void DocumentConverters::setConverter(ItemKind kind, DocumentConverter converter)
{
    converters()[kind] = std::move(converter);
}

void DocumentConverters::removeConverter(ItemKind kind)
{
    converters().erase(kind);
}

const DocumentConverter *DocumentConverters::find(ItemKind kind)
{
    return lookup(converters(), kind);
}

void DocumentConverters::convertOnLoad(ItemKind kind, QStringList &lines, const QString &fileName)
{
    if (const DocumentConverter *c = find(kind); c && c->onLoad)
        c->onLoad(lines, fileName);
}

void DocumentConverters::convertOnSave(ItemKind kind, QStringList &lines, const QString &fileName)
{
    if (const DocumentConverter *c = find(kind); c && c->onSave)
        c->onSave(lines, fileName);
}

bool DocumentConverters::lastLoadNeedsSave(ItemKind kind)
{
    const DocumentConverter *c = find(kind);
    return c && c->lastLoadNeedsSave && c->lastLoadNeedsSave();
}

bool DocumentConverters::lastLoadWasStoredForm(ItemKind kind)
{
    const DocumentConverter *c = find(kind);
    // A missing converter or query answers true here, whereas lastLoadNeedsSave answers false in
    // the same case.
    return !c || !c->lastLoadWasStoredForm || c->lastLoadWasStoredForm();
}

int DocumentConverters::shownLineOf(ItemKind kind, const QStringList &stored, int storedLine)
{
    const DocumentConverter *c = find(kind);
    return c && c->shownLineOf ? c->shownLineOf(stored, storedLine) : storedLine;
}

bool DocumentConverters::movesLines(ItemKind kind)
{
    const DocumentConverter *c = find(kind);
    return c && c->shownLineOf;
}

void DocumentConverters::reset()
{
    // Also makes new flags, so the script kinds report false for stored form until their next
    // load.
    converters() = builtinConverters();
}

void LanguageServices::setCodeTreeService(ItemKind kind, CodeTreeService service)
{
    services().trees[kind] = std::move(service);
}

const CodeTreeService *LanguageServices::codeTreeService(ItemKind kind)
{
    return lookup(services().trees, kind);
}

void LanguageServices::setCompileHandler(ItemKind kind, CompileHandler handler)
{
    services().compilers[kind] = std::move(handler);
}

const CompileHandler *LanguageServices::compileHandler(ItemKind kind)
{
    return lookup(services().compilers, kind);
}

void LanguageServices::setLogLineParser(ItemKind kind, LogLineParser parser)
{
    services().parsers[kind] = std::move(parser);
}

const LogLineParser *LanguageServices::logLineParser(ItemKind kind)
{
    return lookup(services().parsers, kind);
}

void LanguageServices::reset()
{
    services() = Services{};
}

} // namespace zorvo
