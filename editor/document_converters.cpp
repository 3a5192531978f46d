#include "editor/document_converters.h"

#include <map>

#include "editor/script_sections.h"

namespace {

std::map<int, DocumentConverter> builtinConverters()
{
    std::map<int, DocumentConverter> m;
    for (int kind : {27, 52, 61, 62}) {
        const QChar c = ScriptCommentCharForKind(kind);
        m[kind] = DocumentConverter{
            [c](QStringList &lines, const QString &) { UncommentScriptSections(lines, c); },
            [c](QStringList &lines, const QString &) { CommentScriptSections(lines, false, c); }};
    }
    return m;
}

std::map<int, DocumentConverter> &converters()
{
    static std::map<int, DocumentConverter> m = builtinConverters();
    return m;
}

struct Services {
    std::map<int, CodeTreeService> trees;
    std::map<int, CompileHandler> compilers;
    std::map<int, LogLineParser> parsers;
};

Services &services()
{
    static Services s;
    return s;
}

template <typename T>
const T *lookup(const std::map<int, T> &m, int kind)
{
    const auto it = m.find(kind);
    return it == m.end() ? nullptr : &it->second;
}

} // namespace

void DocumentConverters::setConverter(int kind, DocumentConverter converter)
{
    converters()[kind] = std::move(converter);
}

void DocumentConverters::removeConverter(int kind)
{
    converters().erase(kind);
}

const DocumentConverter *DocumentConverters::find(int kind)
{
    return lookup(converters(), kind);
}

void DocumentConverters::convertOnLoad(int kind, QStringList &lines, const QString &fileName)
{
    if (const DocumentConverter *c = find(kind); c && c->onLoad)
        c->onLoad(lines, fileName);
}

void DocumentConverters::convertOnSave(int kind, QStringList &lines, const QString &fileName)
{
    if (const DocumentConverter *c = find(kind); c && c->onSave)
        c->onSave(lines, fileName);
}

bool DocumentConverters::lastLoadNeedsSave(int kind)
{
    const DocumentConverter *c = find(kind);
    return c && c->lastLoadNeedsSave && c->lastLoadNeedsSave();
}

void DocumentConverters::reset()
{
    converters() = builtinConverters();
}

void LanguageServices::setCodeTreeService(int kind, CodeTreeService service)
{
    services().trees[kind] = std::move(service);
}

const CodeTreeService *LanguageServices::codeTreeService(int kind)
{
    return lookup(services().trees, kind);
}

void LanguageServices::setCompileHandler(int kind, CompileHandler handler)
{
    services().compilers[kind] = std::move(handler);
}

const CompileHandler *LanguageServices::compileHandler(int kind)
{
    return lookup(services().compilers, kind);
}

void LanguageServices::setLogLineParser(int kind, LogLineParser parser)
{
    services().parsers[kind] = std::move(parser);
}

const LogLineParser *LanguageServices::logLineParser(int kind)
{
    return lookup(services().parsers, kind);
}

void LanguageServices::reset()
{
    services() = Services{};
}
