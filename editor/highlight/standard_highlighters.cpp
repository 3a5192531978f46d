/*
 * Creates the program's highlighters and ties them to item kinds in one shared registry. Languages
 * with a tokenizer class of their own are made by own() with their section words, the others by
 * pack() with the key of an editor component lexer. highlighterRegistry() sets the folders on a
 * new registry, has registerStandardHighlighters() fill it, then installs the loader for the
 * compiler settings. All of this happens once, on the first call, and later calls return the same
 * object.
 */
#include "editor/highlight/standard_highlighters.h"

#include <QCoreApplication>

#include "editor/compile/compiler_sets.h"
#include "editor/highlight/lexers.h"
#include "editor/highlight/pack_highlighter.h"
#include "editor/highlight/python_highlighter.h"
#include "editor/highlight/word_list_highlighter.h"
#include "shell/data/shared_services.h"
#include "shell/data/shipped_files.h"

namespace zorvo {

namespace {

// T needs a default constructor, setComponentName() and setPreProcs(). The object is created
// without a parent, so the caller has to pass the pointer on to the registry. An empty list is
// allowed and means that the language has no section words.
template <class T> T *own(const char *component, const QStringList &preProcs)
{
    auto *hl = new T;
    hl->setComponentName(QString::fromLatin1(component));
    hl->setPreProcs(preProcs);
    return hl;
}

// Each call makes a separate object, so two languages with the same lexerKey, such as the two
// assemblers using "asm", still keep their own colours. The attributes are filled last because the
// object must already carry its lexerKey by then.
PackHighlighter *pack(const char *component, const char *language, const char *filter, const char *lexerKey)
{
    auto *hl = new PackHighlighter(QString::fromUtf8(language), QString::fromUtf8(filter),
                                       QString::fromLatin1(lexerKey));
    hl->setComponentName(QString::fromLatin1(component));
    fillPackAttributes(hl);
    return hl;
}

} // namespace

// The order of the calls matters when an extension belongs to more than one language: *.inc, for
// example, is in both the PHP and the Object Pascal filter, and PHP is registered first. Moving a
// row can therefore change which language such a file leads to.
void registerStandardHighlighters(HighlighterRegistry &r)
{
    r.registerHighlighter(pack("SynGeneralSyn1", "General", "", ""), ItemKind::None);

    auto *jal = own<JalHighlighter>("SynJALSyn1", {"description", "include", "mac", "macro"});
    // JAL is the one row whose colours are altered here. Only its whitespace attribute changes,
    // and it uses caption colours in place of the class defaults.
    jal->setAttributeBackground(WordListHighlighter::aSpace, clGradientActiveCaption);
    jal->setAttributeForeground(WordListHighlighter::aSpace, clInactiveCaptionText);
    r.registerHighlighter(jal, ItemKind::JalSource);
    r.registerHighlighter(own<PicAsmHighlighter>("synPICASMsyn1", {"branchhi_clr", "branchhi_set", "branchlo_clr",
                                                                 "branchlo_set", "datahi_clr", "datahi_set",
                                                                 "datalo_clr", "datalo_set", "end", "org"}),
                          ItemKind::PicAssembler);
    r.registerHighlighter(own<Ti84Highlighter>("synTI84syn1", {"call", "description", "end_procedure", "include",
                                                             "no_optimize", "optimize", "procedure"}),
                          ItemKind::TiBasic);
    r.registerHighlighter(own<TiBzcHighlighter>("synTI_BZCsyn1",
                                             {"#include", "asm", "description", "end_asm", "endasm", "include"}),
                          ItemKind::TiBzc);
    r.registerHighlighter(own<MatlabHighlighter>("synMATLABsyn1",
                                             {"description", "end_initialization", "end_interactive_program",
                                              "end_interactive_strings", "end_procedure", "initialization",
                                              "interactive_program", "interactive_strings", "main_program",
                                              "procedure"}),
                          ItemKind::MatLabSource);
    r.registerHighlighter(pack("SynHTMLSyn1", "HTML", "HTML Document (*.htm;*.html;*.htt)|*.htm;*.html;*.htt", "html"),
                          ItemKind::HtmlSource);
    r.registerHighlighter(pack("SynBatSyn1", "MS-DOS Batch", "MS-DOS Batch Files (*.bat;*.cmd)|*.bat;*.cmd", "batch"),
                          ItemKind::BatchFile);
    r.registerHighlighter(pack("SynCssSyn1", "Cascading Style Sheet", "Cascading Stylesheets (*.css)|*.css", "css"),
                          ItemKind::Css);
    r.registerHighlighter(pack("SynIniSyn1", "INI", "INI Files (*.ini)|*.ini", "properties"), ItemKind::IniFileSource);
    r.registerHighlighter(pack("SynDfmSyn1", "Borland Forms", "Borland Form Files (*.dfm;*.xfm)|*.dfm;*.xfm", "pascal"),
                          ItemKind::DelphiForms);
    r.registerHighlighter(pack("SynInnoSyn1", "Inno Setup Script", "Inno Setup Script Files (*.iss)|*.iss", "inno"),
                          ItemKind::InnoSetup);
    r.registerHighlighter(pack("SynJScriptSyn1", "JavaScript", "Javascript Files (*.js)|*.js", "javascript"),
                          ItemKind::JScript);
    // One object serves two item kinds, so a colour changed for VBScript also changes for
    // XteqTweaking. Two pack() calls would give them separate settings under the same component
    // name.
    auto *vbs = pack("SynVBScriptSyn1", "MS VBScript", "VBScript Files (*.vbs)|*.vbs", "vbscript");
    r.registerHighlighter(vbs, ItemKind::VbScript);
    r.registerHighlighter(vbs, ItemKind::XteqTweaking);
    r.registerHighlighter(pack("SynNQCSyn1", "NQC", "NQC Sourcefiles (*.nqc)|*.nqc", "cpp"), ItemKind::Nqc);
    r.registerHighlighter(own<PythonHighlighter>("SynPythonSyn1", {"description", "description_node", "initialization",
                                                                "end_initialization"}),
                          ItemKind::PythonSource);
    r.registerHighlighter(pack("SynTclTkSyn1", "Tcl/Tk", "Tcl/Tk Files (*.tcl)|*.tcl", "tcl"), ItemKind::TclTk);
    r.registerHighlighter(pack("SynXMLSyn1", "XML",
                               "XML Document (*.xml;*.xsd;*.xsl;*.xslt;*.dtd)|*.xml;*.xsd;*.xsl;*.xslt;*.dtd", "xml"),
                          ItemKind::XmlEditor);
    r.registerHighlighter(pack("SynH8Syn1", "H8 assembler", "H8 assembler files (*.src)|*.src", "asm"),
                          ItemKind::H8Assembler);
    // PHP goes through the "html" lexer, as Scintilla colours PHP blocks as part of HTML.
    r.registerHighlighter(pack("SynPHPSyn1", "PHP", "PHP Files (*.php;*.php3;*.phtml;*.inc)|*.php;*.php3;*.phtml;*.inc",
                               "html"),
                          ItemKind::Php);
    r.registerHighlighter(own<B87Highlighter>("synB87syn1", {}), ItemKind::Basic87X);
    r.registerHighlighter(pack("SynMsgSyn1", "SynGen Msg", "Msg Files (*.msg)|*.msg", ""), ItemKind::SynGenMsg);
    r.registerHighlighter(pack("SynCSSyn1", "C#", "C# Files (*.cs)|*.cs", "csharp"), ItemKind::CSharp);
    r.registerHighlighter(pack("SynHC11Syn1", "68HC11 Assembler",
                               "68HC11 Assembler Files (*.hc11;*.asm;*.asc)|*.hc11;*.asm;*.asc", "asm"),
                          ItemKind::Hc11Assembler);
    r.registerHighlighter(pack("SynPasSyn1", "Object Pascal",
                               "Pascal Files (*.pas;*.pp;*.dpr;*.dpk;*.inc)|*.pas;*.pp;*.dpr;*.dpk;*.inc", "pascal"),
                          ItemKind::Pascal);
    r.registerHighlighter(pack("SynVBSyn1", "Visual Basic", "Visual Basic Files (*.bas)|*.bas", "vb"),
                          ItemKind::VisualBasic);
    r.registerHighlighter(pack("SynJavaSyn1", "Java", "Java Files (*.java)|*.java", "java"), ItemKind::Java);
    r.registerHighlighter(pack("SynSQLSyn1", "SQL", "SQL Files (*.sql)|*.sql", "sql"), ItemKind::Sql);

    // These last two are handed over without an ItemKind, so no item kind leads to them through
    // the calls above. The file filter of the first is set here by hand, because own() takes none.
    auto *xcsb = own<XcsbHighlighter>("SynXCSBSyn1", {});
    xcsb->setDefaultFilter(QStringLiteral("XCS basic files (*.xcb)|*.xcb"));
    r.holdHighlighter(xcsb);
    r.holdHighlighter(own<PicBasicHighlighter>("synPICBSCsyn1", {}));
}

// The first call must come after the QCoreApplication object exists, since applicationFilePath()
// depends on it. The registry is held by a plain static pointer and is not deleted here, so it
// remains usable while other static objects are destroyed at exit.
HighlighterRegistry &highlighterRegistry()
{
    // Code that runs inside this initializer must work on r and not call highlighterRegistry():
    // entering the initialization of the same static again is undefined behaviour. That is also
    // why registerStandardHighlighters() takes the registry as a parameter.
    static HighlighterRegistry *registry = [] {
        auto *r = new HighlighterRegistry;
        // Both folders are set before the first row is registered, whereas LoadCompilerSettings is
        // assigned only afterwards, so registration cannot count on the compiler settings.
        r->setProgramDir(shippedFolderOf(QCoreApplication::applicationFilePath()));
        r->setUserDir(userDataDir());
        registerStandardHighlighters(*r);
        // The first JAL or batch document read the compile and batch settings,
        // whether or not the preferences window exists yet.
        r->LoadCompilerSettings = compilerSettingsLoader(compilerSettings());
        return r;
    }();
    return *registry;
}

} // namespace zorvo
