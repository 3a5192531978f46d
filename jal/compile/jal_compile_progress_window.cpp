/*
 * Connects the JAL scanner, macro converter and compiler driver to the editor by registering
 * callbacks for the two JAL document kinds. The editor reaches them through DocumentConverters and
 * LanguageServices, so installJalEditorServices has to run before JAL documents can use them.
 * Building the tree and compiling both copy the highlighter's constants into a word set, let the
 * scanner work on it and store the result back. The symbols found by a scan are kept in the state
 * behind jalScanState, which the lookup and release callbacks share. The compile handler drives
 * one reused progress window through its whole run.
 */
#include "jal/compile/jal_compile_progress_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QPalette>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>

#include "editor/document_converters.h"
#include "editor/highlight/word_list_highlighter.h"
#include "jal/compile/jal_compile_driver.h"
#include "jal/macros/macro_expander.h"
#include "jal/scanner/jal_scanner.h"
#include "jal/scanner/jal_tree_pictures.h"
#include "platform/dialog_service.h"
#include "platform/small_helpers.h"
#include "shell/child/child_window.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {

// The open project's folders win; without a main folder the document's own folder takes its place.
// The library folder may stay empty.
JalPaths pathsFor(const QString &fileName)
{
    JalPaths p{jalMainPath, jalLibPath};
    if (p.mainPath.isEmpty())
        p.mainPath = addTrailingSeparator(QFileInfo(fileName).absolutePath());
    return p;
}

// The scanner collects constants in a word set; the JAL highlighter keeps them as a list.
WordSet constantsOf(SyntaxHighlighter *hl)
{
    WordSet set;
    // Another kind of highlighter, or none, gives an empty set; callers make the same cast to tell
    // this from a list that is merely empty.
    if (auto *qn = dynamic_cast<WordListHighlighter *>(hl))
        for (const QString &c : qn->Constants())
            set.insert(c);
    return set;
}

// Replaces the highlighter's whole list, so the set must have started from constantsOf if the
// earlier words are to survive.
void storeConstants(SyntaxHighlighter *hl, const WordSet &set)
{
    if (auto *qn = dynamic_cast<WordListHighlighter *>(hl)) {
        QStringList list;
        for (const QString &c : set)
            list << c;
        qn->setConstants(list);
    }
}

} // namespace

JalCompileProgressWindow::JalCompileProgressWindow(QWidget *parent)
    : CompileProgressWindow("jalCompileProgress", "JAL Compiler", "Stop", parent)
{
    // Inert like a label, but readable: the info colours rather than the
    // greyed-out text of a disabled control, and the keys stay with the window.
    messageText->setFocusPolicy(Qt::NoFocus);
    messageText->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette colours = messageText->palette();
    colours.setColor(QPalette::Base, colours.color(QPalette::ToolTipBase));
    colours.setColor(QPalette::Text, colours.color(QPalette::ToolTipText));
    messageText->setPalette(colours);
}

JalCompileProgressWindow *jalCompileProgressWindow()
{
    // The QPointer turns null when the window is destroyed, so the next call makes a fresh one
    // instead of returning a dangling pointer.
    static QPointer<JalCompileProgressWindow> form;
    if (!form)
        form = new JalCompileProgressWindow;
    return form;
}

void installJalEditorServices()
{
    // The compile handler is registered after this loop, for JalMain alone; the rest applies to
    // both kinds.
    for (ItemKind kind : {ItemKind::JalMain, ItemKind::JalSource}) {
        // Set when loading asked about edited generated lines: either answer
        // changes what the file holds once saved.
        static bool asked = false;
        DocumentConverters::setConverter(
            kind, DocumentConverter{[](QStringList &lines, const QString &fileName) {
                                        // Cleared at the start of a load, because the question
                                        // callback runs only when there are changed blocks and
                                        // would otherwise leave the answer of an earlier document
                                        // standing. The variable is static, so the lambdas can use
                                        // it without a capture and both kinds share it.
                                        asked = false;
                                        compressMacrosKeepingEdits(
                                            lines, fileName, [](const std::vector<ChangedMacroBlock> &blocks) {
                                                asked = true;
                                                return DialogService::messageDlg(changedMacroBlocksQuestion(blocks),
                                                                                 DlgType::Confirmation, mbYesNo)
                                                       == mrYes;
                                            });
                                    },
                                    [](QStringList &lines, const QString &fileName) {
                                        expandMacros(lines, fileName, false);
                                    },
                                    [] { return asked; },
                                    {},
                                    [](const QStringList &stored, int line) {
                                        return compressedLineOf(stored, line);
                                    }});
        CodeTreeService svc;
        svc.build = [](CodeTreeBuildRequest &r) {
            // Tells whether there is a list to write back to. If not, the scanner gets a null set
            // and the highlighter is left alone.
            const bool own = dynamic_cast<WordListHighlighter *>(r.highlighter) != nullptr;
            WordSet constants = constantsOf(r.highlighter);
            // The tree is dereferenced here, so a build request must carry one, unlike a compile
            // request.
            JalScanner scanner(*r.tree, pathsFor(r.fileName), own ? &constants : nullptr);
            scanner.buildJalCodeTree(r.fileName, r.isMainFile, r.targetChip);
            if (own)
                storeConstants(r.highlighter, constants);
        };
        svc.hasSymbols = [] { return !jalScanState().jalSymbols.empty(); };
        // An unknown word gives a null pointer. A found node is shared with the symbol table, so
        // it outlives a later releaseSymbols for as long as the caller holds it.
        svc.findSymbol = [](const QString &word) -> std::shared_ptr<CodeTreeNodeData> {
            const auto &symbols = jalScanState().jalSymbols;
            const auto it = symbols.find(word);
            return it == symbols.end() ? nullptr : it->second;
        };
        svc.releaseSymbols = [] { jalScanState().jalSymbols.clear(); };
        svc.resolveIncludeLine = [](const QString &line, const QString &fileName) {
            return resolveIncludeLine(line, pathsFor(fileName));
        };
        svc.nodeIcon = [](const CodeTreeNode &node) { return jalNodeIcon(node); };
        LanguageServices::setCodeTreeService(kind, svc);
        LanguageServices::setLogLineParser(kind, [](QString &line, QString &file, int &nr, int &severity) {
            parseCompilerMessage(line, file, nr, severity);
        });
    }

    LanguageServices::setCompileHandler(ItemKind::JalMain, [](const EditorCompileRequest &r) {
        EditorCompileResult out;
        JalCompileProgressWindow *progress = jalCompileProgressWindow();
        // Clears the stop flag, so it has to come before the flag's address is handed to the
        // driver; a stop left from the last run would otherwise count for this one.
        progress->beginRun();

        JalCompileRequest request;
        request.set = r.set;
        request.setNumber = r.setNumber;
        request.mode = r.mode;
        request.sourceFile = r.fileName;
        request.isMainFile = r.isMainFile;
        request.paths = pathsFor(r.fileName);
        request.logFile = userDataDir() + "temp.log";
        request.timeoutMs = r.timeoutMs;
        request.cancel = &progress->stopRequested;
        // Input is let through during the run so that the Stop button can be clicked; the window
        // made modal by beginRun keeps it from the other windows.
        request.inputToModalWindow = true;
        request.tree = r.tree;
        const bool own = dynamic_cast<WordListHighlighter *>(r.highlighter) != nullptr;
        WordSet constants = constantsOf(r.highlighter);
        // Points to a local set, which is sound because runJalCompiler returns only after the
        // compiler has ended.
        request.constants = own ? &constants : nullptr;

        // Used when the request brings no runner of its own; being static, it is kept from one
        // compile to the next.
        static ProcessRunner fallback;
        ProcessRunner &runner = r.runner ? *r.runner : fallback;
        const JalCompileResult result =
            runJalCompiler(request, runner, [progress](const QString &line) { progress->addLine(line); });
        // With the compiler missing no scan took place, so there is nothing new to store.
        if (own && !result.compilerMissing)
            storeConstants(r.highlighter, constants);
        // Must precede showUntilClosed below: it takes back the wait cursor and the modality, and
        // it hides the window, which is then shown again as an ordinary one with its OK button.
        progress->endRun();

        out.ok = result.ok;
        out.treeRebuilt = !result.compilerMissing && r.tree;
        out.targetChip = result.targetChip;
        for (const CompilerLogLine &l : result.log)
            out.log << EditorLogLine{l.text, l.severity};
        if (result.compilerMissing) {
            // The message stays in the progress window until the user closes it.
            progress->showUntilClosed();
            return out;
        }
        // The log is offered after a failed compile too, while the assembler file needs a good
        // one, since a file left by an earlier compile may still be there.
        if (r.set.showLog && QFileInfo::exists(result.logFile))
            out.filesToOpen << result.logFile;
        if (result.ok && r.set.showAsm && QFileInfo::exists(result.asmFile))
            out.filesToOpen << result.asmFile;
        progress->hide();
        return out;
    });
}

} // namespace zorvo
