// The acquisition window's settings tree: executing its command lines, and
// the editing gestures (insert, edit, copy, cut, paste, delete, drag).
#include "measurement/acquisition/acquisition_window.h"

#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>

#include "measurement/acquisition/calibration_dialog.h"
#include "measurement/acquisition/settings_tree_view.h"
#include "measurement/nodes/node_tree_model.h"
#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "shell/child/template_child_window.h"
#include "shell/color/color_dialog.h"
#include "shell/data/app_paths.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {

// Splits a caption such as "Force [ N ]" at its first '[' into the trimmed name "Force" and, when
// asked for, the units "N". Without a bracket the units are cleared and the whole text is the
// name, so captions with and without units can be compared by name alone.
QString nameOf(const QString &full, QString *units = nullptr)
{
    const int open = int(full.indexOf(QLatin1Char('[')));
    if (open < 0) {
        if (units)
            units->clear();
        return full.trimmed();
    }
    const int close = int(full.indexOf(QLatin1Char(']'), open));
    // Without a closing bracket the length is -1, which makes mid() take the rest of the text:
    // "Force [N" still gives "N".
    if (units)
        *units = full.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
    return full.left(open).trimmed();
}

// Only a level 1 node counts, so a deeper node with the same caption is treated like any other
// command node.
bool isTemplatesGroup(const TreeNode *node)
{
    return node && node->level() == 1 && node->caption.trimmed().compare(QLatin1String("templates"), Qt::CaseInsensitive) == 0;
}

// One section of the debug script: the header, then the code line by line
// (indentation kept, so that the section still runs), then an empty line.
void writeDebugSection(QByteArray &out, const QString &header, const QString &text)
{
    out += header.toUtf8() + '\n';
    QString t = text;
    // Dropping the line feeds first lets CR LF text split on the CR alone without leaving an empty
    // line between two code lines. The lines must therefore end in CR, with or without LF.
    t.remove(QLatin1Char('\n'));
    for (const QString &line : t.split(QLatin1Char('\r'))) {
        QString l = line;
        while (!l.isEmpty() && l.back().isSpace())
            l.chop(1);
        out += l.toUtf8() + '\n';
    }
    out += '\n';
}

} // namespace

// Builds the popup menu and fills in the callbacks through which the tree view reports gestures.
// It also sets chooseColor and calibrate, which executeTreeCommand tests before calling, so a
// command that needs one of them does nothing while it is unset.
void AcquisitionWindow::buildTreeMenu()
{
    treeMenu = new QMenu(treeView);
    treeMenu->setObjectName(QStringLiteral("tree_popup_menu"));
    editAction = treeMenu->addAction(QStringLiteral("Edit"), this, [this] { treeView->editSelected(); });
    treeMenu->addAction(QStringLiteral("Copy"), this, [this] { copyTreeNode(false); });
    treeMenu->addAction(QStringLiteral("Cut"), this, [this] { copyTreeNode(true); });
    treeMenu->addAction(QStringLiteral("Paste"), this, [this] { pasteTreeNode(); });
    treeMenu->addAction(QStringLiteral("Delete"), this, [this] {
        if (TreeNode *n = treeView->selectedNode())
            deleteTreeNode(n);
    });
    QMenu *insert = treeMenu->addMenu(QStringLiteral("Insert"));
    insert->setObjectName(QStringLiteral("menu_tree_insert"));
    for (const char *caption : {"Range = -100..100", "DC = -100 .. 100", "AC = -20 .. 20", "AC  5 sec", "Upper = 100",
                                "Upper +100", "Upper -100", "Upper *2", "Upper /2", "Lower = -100", "Calibration"}) {
        // The inserted captions are command lines themselves: nothing runs on insertion, and
        // resolveCommandNode reads the text once the node is executed. The lambda holds its own
        // copy of the caption because it outlives the loop.
        const QString c = QString::fromLatin1(caption);
        insert->addAction(c, this, [this, c] { insertTreeNode(c, false); });
    }
    insert->addAction(QStringLiteral("Color"), this, [this] { insertTreeNode(QStringLiteral("Color"), true); });
    changeLanguageAction =
        treeMenu->addAction(QStringLiteral("Change Python-MatLab"), this, [this] { changePythonMatLab(); });

    treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(treeView, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        TreeNode *n = treeView->selectedNode();
        const bool root = n && n == m_tree->tree().root();
        // Edit is off for the root and for level 1 group nodes. This is the same rule as canEdit
        // below, and the two must change together, or the menu would offer an edit that the view
        // refuses.
        editAction->setEnabled(n && !root && !(n->level() == 1 && isTreeGroupName(nameOf(n->caption))));
        // The language switch rewrites the root's caption, so it is offered on the root alone.
        changeLanguageAction->setEnabled(root);
        treeMenu->popup(treeView->viewport()->mapToGlobal(pos));
    });
    auto *insertKey = new QShortcut(QKeySequence(Qt::Key_Insert), treeView);
    // With the widget context the Insert key works only while the tree itself has the focus; a
    // focused child widget keeps the key for its own use.
    insertKey->setContext(Qt::WidgetShortcut);
    connect(insertKey, &QShortcut::activated, this, [this, insert] {
        const QRect r = treeView->visualRect(treeView->currentIndex());
        insert->popup(treeView->viewport()->mapToGlobal(r.bottomLeft()));
    });

    treeView->executeRequested = [this](TreeNode *n) { executeTreeCommand(n); };
    treeView->deleteRequested = [this](TreeNode *n) { deleteTreeNode(n); };
    treeView->canEdit = [this](TreeNode *n) {
        return n != m_tree->tree().root() && !(n->level() == 1 && isTreeGroupName(nameOf(n->caption)));
    };
    treeView->edited = [this](TreeNode *n, const QString &caption) { treeNodeEdited(n, caption); };
    // The last argument false moves the node instead of copying it; pasteTreeNode passes
    // m_clipCopy in the same place. A null result means that nothing was placed, and the selection
    // then stays as it is.
    treeView->dropped = [this](TreeNode *n, TreeNode *target, bool onIcon) {
        if (TreeNode *placed = m_tree->dropNode(n, target, onIcon, false))
            treeView->selectNode(placed);
    };
    treeView->colorNodeBackground = [this] { return m_display.color(m_doc.display.background); };

    chooseColor = [this](BgrColor &color, BgrColor autoColor, const QString &autoCaption) {
        const QRect r = treeView->visualRect(treeView->currentIndex());
        const QPoint p = treeView->viewport()->mapToGlobal(r.topLeft()) + QPoint(35, 85);
        return selectColor(p.x(), p.y(), color, autoColor, autoCaption);
    };
    // The dialog gets the signal's settings by reference and a function that reads the loop's
    // current value at each call, so it follows the live signal while it is open.
    calibrate = [this](int signal) {
        return executeCalibration(
            m_doc.signal[size_t(signal)], [this, signal] { return double(m_loop->currentValues()[size_t(signal)]); },
            this);
    };
}

// Gives the 1-based number of the signal under which a level 2 node stands, comparing names
// without units and case. 0 means no signal, which applyRange takes as all channels.
int AcquisitionWindow::signalIndexOfNode(TreeNode *node) const
{
    if (!node || node->level() != 2 || !node->parent())
        return 0;
    const QString name = nameOf(node->parent()->caption);
    for (int n = 1; n <= totalSignals(); ++n)
        if (name.compare(nameOf(m_doc.signal[size_t(n)].name), Qt::CaseInsensitive) == 0)
            return n;
    return 0;
}

// Turns a node into a command and the signal it acts on. The root opens the script, a level 1
// signal name gives the signal command, a child of the templates group gives the template command,
// and other captions go to the parser. This is not a pure lookup: it writes marker lines and can
// change a signal's units.
TreeCommand AcquisitionWindow::resolveCommandNode(TreeNode *node, int &signal)
{
    signal = 0;
    TreeCommand none;
    none.code = TreeCmdNone;
    if (!node)
        return none;
    const int level = node->level();
    if (level > 2)
        return none;
    if (node == m_tree->tree().root()) {
        none.code = TreeCmdOpenScript;
        return none;
    }
    if (level == 1) {
        QString units;
        const QString name = nameOf(node->caption, &units);
        // Group nodes only hold other nodes; leaving here keeps their captions away from the
        // signal search and the parser.
        if (isTreeGroupName(name))
            return none;
        for (int n = 1; n <= totalSignals(); ++n) {
            SignalSettings &s = m_doc.signal[size_t(n)];
            addMarkerLine(QStringLiteral("Signal Name %1 = %2").arg(n).arg(s.name));
            QString signalUnits;
            if (name.compare(nameOf(s.name, &signalUnits), Qt::CaseInsensitive) != 0)
                continue;
            // Units typed into the caption are taken over by the signal: with "Force [N]" stored,
            // a node "Force [kg]" renames the signal to "force [kg]", the name in lower case. A
            // caption without '[' leaves the stored units alone, since it says nothing about them.
            if (node->caption.contains(QLatin1Char('[')) && units != signalUnits) {
                s.name = name.toLower() + QStringLiteral(" [") + units + QLatin1Char(']');
                layoutSignalLabels(n);
            }
            signal = n;
            none.code = TreeCmdSignalNode;
            return none;
        }
    } else if (level == 2 && isTemplatesGroup(node->parent())) {
        none.code = TreeCmdTemplateNode;
        return none;
    }
    // A level 1 command that names no signal gets 0 here, so a "Range" line directly under the
    // root applies to all channels.
    signal = signalIndexOfNode(node);
    return parseTreeCommand(node->caption);
}

void AcquisitionWindow::applyRange(int signal, const TreeCommand &, const std::function<void(SignalSettings &)> &change)
{
    // Signal 3 gives the loop 3..3, while 0 with four channels gives 1..4. Each scale is computed
    // after its change so that it sees the new settings, and the labels follow once at the end.
    const int first = signal >= 1 ? signal : 1;
    const int last = signal >= 1 ? signal : m_channelCount;
    for (int n = first; n <= last; ++n) {
        change(m_doc.signal[size_t(n)]);
        m_display.computeSignalScale(n);
    }
    updateSignalLabels();
}

// Runs the command of one node. A command that cannot be used strikes the node out and returns
// false. Otherwise the result is true, even when the user cancels a dialog or the command finds
// nothing to do.
bool AcquisitionWindow::executeTreeCommand(TreeNode *node)
{
    if (!node)
        return false;
    NodeData &data = m_tree->ensureNodeData(node);
    // The strike-out of an earlier failure is removed before the caption is judged again, so a
    // corrected line loses its mark on the next run.
    data.fontStyle &= quint8(~fsStrikeOut);
    int signal = 0;
    const TreeCommand c = resolveCommandNode(node, signal);
    if (!treeCommandUsable(c)) {
        // An unknown command interrupts the user with a message box; the other refusals leave a
        // marker line only. Both end in the strike-out.
        if (c.code == TreeCmdUnknown)
            DialogService::showMessage(QString::number(TreeCmdUnknown), this);
        else
            addMarkerLine(QStringLiteral("\"%1\" needs a number that can be used").arg(node->caption));
        data.fontStyle |= fsStrikeOut;
        m_tree->nodeChanged(node);
        return false;
    }
    // Wraps applyRange for the commands that change display settings. Limits given by hand switch
    // auto scaling off, since a fixed range and an automatic one exclude each other.
    auto limits = [&](bool setMin, bool setMax, auto change) {
        applyRange(signal, c, [&](SignalSettings &s) {
            change(s);
            if (setMin || setMax)
                s.autoScale = false;
        });
    };
    const double n1 = double(c.rounded1), n2 = double(c.rounded2);
    switch (c.code) {
    case TreeCmdSignalNode: {
        SignalSettings &s = m_doc.signal[size_t(signal)];
        // The mode runs 0, 1, 2, 3 and back to 0, and the icon follows as 211 to 214, so mode 3 is
        // followed by mode 0 with icon 211.
        s.displayMode = (s.displayMode + 1) % 4;
        node->imageIndex = node->selectedIndex = 211 + s.displayMode;
        updateSignalLabels();
        drawSignalNames();
        redrawSignalImage();
        break;
    }
    case TreeCmdTemplateNode:
        // Steps through the same four icons without a signal behind them: 211 gives 211 + 1 = 212,
        // and 214 gives 211 + 4 % 4 = 211.
        node->imageIndex = node->selectedIndex = 211 + (node->imageIndex - 210) % 4;
        break;
    case TreeCmdRange:
        limits(true, true, [&](SignalSettings &s) {
            s.minDisplay = n1;
            s.maxDisplay = n2;
        });
        break;
    case TreeCmdUpper:
    case TreeCmdLower:
        limits(true, true, [&](SignalSettings &s) {
            // One limit is changed and the other is kept. With an upper limit of 100, times 2
            // gives 200 and minus 100 gives 0. The relative forms work on the current value, so
            // running the node again changes it again.
            double &limit = c.code == TreeCmdUpper ? s.maxDisplay : s.minDisplay;
            switch (c.op) {
            case TreeOpNumber: case TreeOpSet: limit = n1; break;
            case TreeOpTimes: limit *= n1; break;
            // Dividing by zero would make the limit infinite or undefined, so the old limit stays.
            case TreeOpDivide: if (n1 != 0) limit /= n1; break;
            case TreeOpPlus: limit += n1; break;
            case TreeOpMinus: limit -= n1; break;
            default: break;
            }
        });
        break;
    case TreeCmdColor: {
        const bool one = signal >= 1;
        // Without a signal the dialog starts from the colour of signal 1, and the choice then goes
        // to all channels. Only a single signal also colours the node's own text.
        BgrColor color = m_doc.signal[size_t(one ? signal : 1)].color;
        if (!chooseColor || !chooseColor(color, clRed, QStringLiteral("default")))
            break;
        if (one) {
            m_doc.signal[size_t(signal)].color = color;
            data.fontColor = color;
        } else {
            for (int n = 1; n <= m_channelCount; ++n)
                m_doc.signal[size_t(n)].color = color;
        }
        updateSignalLabels();
        drawSignalNames();
        redrawSignalImage();
        break;
    }
    case TreeCmdCalibration:
        if (signal >= 1 && calibrate && calibrate(signal)) {
            // Accepting the dialog has stored new calibration points, so the scale must be
            // computed again before the image is redrawn.
            m_display.computeSignalScale(signal);
            redrawSignalImage();
        }
        break;
    case TreeCmdOpenScript:
        openScript();
        break;
    case TreeCmdDC:
        // Two numbers also set the limits and switch auto scaling off; otherwise only the coupling
        // changes and the range stays.
        limits(c.count() == 2, c.count() == 2, [&](SignalSettings &s) {
            s.acMode = false;
            if (c.count() == 2) {
                s.minDisplay = n1;
                s.maxDisplay = n2;
            }
        });
        break;
    case TreeCmdAC:
        limits(c.count() == 2, c.count() == 2, [&](SignalSettings &s) {
            s.acMode = true;
            // A single number is the AC time and is used unrounded, while two numbers are display
            // limits, taken rounded.
            if (c.count() == 1)
                s.acTime = c.number1;
            if (c.count() == 2) {
                s.minDisplay = n1;
                s.maxDisplay = n2;
            }
        });
        break;
    case TreeCmdAutoScaleOn:
        limits(false, false, [&](SignalSettings &s) { s.autoScale = true; });
        // The loop covers the same signals as applyRange: the one given, or all channels for 0.
        for (int n = signal >= 1 ? signal : 1; n <= (signal >= 1 ? signal : m_channelCount); ++n)
            m_display.resetRunRange(n);
        break;
    case TreeCmdAutoScaleOff:
        limits(false, false, [&](SignalSettings &s) { s.autoScale = false; });
        break;
    case TreeCmdBackgroundColor: {
        BgrColor color = m_doc.display.background;
        if (chooseColor && chooseColor(color, clInfoBk, QStringLiteral("default"))) {
            m_doc.display.background = color;
            updateSignalLabels();
            drawSignalNames();
            redrawSignalImage();
            m_display.drawTimebase();
        }
        break;
    }
    case TreeCmdGridColor: {
        BgrColor color = m_doc.display.gridColor;
        if (chooseColor && chooseColor(color, 0xF0FBFF, QStringLiteral("default"))) {
            m_doc.display.gridColor = color;
            data.fontColor = color;
            updateSignalLabels();
            redrawSignalImage();
        }
        break;
    }
    case TreeCmdGridHide:
        m_doc.display.gridHide = !m_doc.display.gridHide;
        // The caption names the state the next run will bring: once the grid is hidden it reads
        // "Grid_Visible". The command itself is a toggle and does not look at which of the two
        // captions is present.
        node->caption = m_doc.display.gridHide ? QStringLiteral("Grid_Visible") : QStringLiteral("Grid_Hide");
        redrawSignalImage();
        break;
    case TreeCmdGridStyle:
        // Style 0 becomes 2, and any other value becomes 0.
        m_doc.display.gridStyle = m_doc.display.gridStyle == 0 ? 2 : 0;
        node->caption = m_doc.display.gridStyle == 0 ? QStringLiteral("Grid_Style_Dot")
                                                     : QStringLiteral("Grid_Style_Solid");
        redrawSignalImage();
        break;
    case TreeCmdYDivisions:
        m_doc.display.yDivisions = int(c.rounded1);
        redrawSignalImage();
        break;
    case TreeCmdAdc:
        // A caption without '=' names no source, so the acquisition keeps running undisturbed.
        if (!node->caption.toUpper().contains(QLatin1Char('=')))
            break;
        // The source is changed only between stop and start, and the time scale is updated before
        // the new run begins. The sample frequency below keeps the same order.
        stopAcquisition();
        m_doc.adcType = adcSourceOfCaption(node->caption);
        m_display.updateTimeScale();
        startAcquisition();
        break;
    case TreeCmdSampleFrequency:
        stopAcquisition();
        m_doc.sampleFrequency = int(c.rounded1);
        m_display.updateTimeScale();
        redrawSignalImage();
        startAcquisition();
        break;
    case TreeCmdSecondsPerDivision:
        // Seconds per division may be a fraction, so the unrounded number is used; the division
        // counts take the rounded one.
        m_doc.display.secondsPerDivision = c.number1;
        m_display.updateTimeScale();
        redrawSignalImage();
        break;
    case TreeCmdXDivisions:
        m_doc.display.xDivisions = int(c.rounded1);
        m_display.updateTimeScale();
        redrawSignalImage();
        break;
    case TreeCmdStartSampling:
        // Start and stop click the same panel, so the state is tested first; without the test a
        // second "start" would act as a stop. Recording works the same way with panel 6.
        if (!sampling())
            clickPanel(4);
        break;
    case TreeCmdStopSampling:
        if (sampling())
            clickPanel(4);
        break;
    case TreeCmdStartRecording:
        if (!recording())
            clickPanel(6);
        break;
    case TreeCmdStopRecording:
        if (recording())
            clickPanel(6);
        break;
    case TreeCmdScriptDebug:
        writeScriptDebug();
        break;
    default:
        break;
    }
    // The node may have left the tree while its command ran, so the tree is asked before the model
    // is told about a change.
    if (m_tree->tree().contains(node))
        m_tree->nodeChanged(node);
    refreshImages();
    return true;
}

// Writes the four code parts of the last script into one file beside it and asks the main window
// to open that file. It returns false after a message when no script has run or the file cannot be
// written; the request is posted only after a successful write.
bool AcquisitionWindow::writeScriptDebug()
{
    if (m_scriptFile.isEmpty()) {
        DialogService::showMessage(QStringLiteral("No script has been run in this window yet"), this);
        return false;
    }
    const bool python = !m_usingMatLab;
    // For Python the section headers start with "## " and are comments to the interpreter; for
    // MatLab they are written without a prefix.
    const QString prefix = python ? QStringLiteral("## ") : QString();
    requestFile = replaceSuffix(m_scriptFile, python ? QStringLiteral("_debug.py") : QStringLiteral("_debug.m"));
    QByteArray out;
    writeDebugSection(out, prefix + QStringLiteral("Main_Program"), m_mainCode);
    writeDebugSection(out, prefix + QStringLiteral("Initialization"), m_initCode);
    writeDebugSection(out, prefix + QStringLiteral("InterActive_Program"), m_interProgram);
    writeDebugSection(out, prefix + QStringLiteral("InterActive_Strings"), m_interStrings);
    QString error;
    if (!writeFileAtomically(requestFile, out, &error)) {
        DialogService::showMessage(
            QStringLiteral("The debug script %1 could not be written: %2").arg(requestFile, error), this);
        return false;
    }
    postToMain(ccOpenByExtension);
    return true;
}

// Adds a node at the place last pressed. A press on the icon puts it inside the target, a press
// elsewhere puts it before the target as a sibling.
void AcquisitionWindow::insertTreeNode(const QString &caption, bool colorNode)
{
    TreeNode *target = treeView->pressedNode();
    if (!target)
        return;
    // The root can have no sibling, so a new node always goes inside it.
    const bool asChild = treeView->pressedOnIcon() || target == m_tree->tree().root();
    TreeNode *parent = asChild ? target : target->parent();
    // A "Color" node is bold, in its signal's colour under a signal node.
    BgrColor color = clNone;
    if (colorNode) {
        // 0 is black, used when the parent is not a signal node. Plain command nodes keep clNone
        // and so ask for no colour of their own.
        color = 0;
        if (parent && parent->level() == 1) {
            const QString name = nameOf(parent->caption);
            for (int n = 1; n <= totalSignals(); ++n)
                if (name.compare(nameOf(m_doc.signal[size_t(n)].name), Qt::CaseInsensitive) == 0)
                    color = m_doc.signal[size_t(n)].color;
        }
    }
    // The node is first added under the parent and then moved in front of the target; as a child
    // it stays there, and the target is expanded so that it can be seen.
    TreeNode *node = m_tree->addNode(parent, caption, color, 44);
    if (!asChild)
        m_tree->moveNode(node, target, NodeTreeModel::Placement::InsertBefore);
    else
        treeView->expand(m_tree->indexOf(target));
    treeView->selectNode(node);
}

void AcquisitionWindow::deleteTreeNode(TreeNode *node)
{
    if (!node)
        return;
    QString text = QStringLiteral("Delete node: ") + node->caption + QLatin1Char('\r');
    if (node->childCount() > 0)
        text += QStringLiteral("and ALL IT'S CHILDREN !!\r");
    text += QStringLiteral("Are you sure ?");
    if (!DialogService::askYesNo(text, this))
        return;
    // The clipboard is a bare pointer into the tree. It must be cleared before the deletion, both
    // for the node itself and for a node anywhere below it, or a later paste would start from a
    // deleted node.
    if (m_clipNode && (m_clipNode == node || node->isAncestorOf(m_clipNode)))
        m_clipNode = nullptr;
    m_tree->deleteNode(node);
}

// Only remembers the node and whether to copy it. Nothing is duplicated or removed yet: a cut node
// stays in place until it is pasted, and edits made before the paste are part of it.
void AcquisitionWindow::copyTreeNode(bool cut)
{
    m_clipNode = treeView->selectedNode();
    m_clipCopy = !cut;
}

void AcquisitionWindow::pasteTreeNode()
{
    // Membership in the tree is checked before the remembered node is used, as the tree may have
    // changed since the copy.
    if (!m_clipNode || !m_tree->tree().contains(m_clipNode))
        return;
    TreeNode *target = treeView->pressedNode();
    if (TreeNode *placed = m_tree->dropNode(m_clipNode, target, treeView->pressedOnIcon(), m_clipCopy))
        treeView->selectNode(placed);
}

// Switches the suffix in the root's caption between ".m" and ".py"; a suffix other than "m"
// becomes ".m". The name comes from fileName, not from the old caption, and no file is touched.
void AcquisitionWindow::changePythonMatLab()
{
    TreeNode *root = m_tree->tree().root();
    if (!root)
        return;
    const QString name = QFileInfo(fileName).fileName();
    const bool matlab = QFileInfo(root->caption).suffix().toLower() == QLatin1String("m");
    root->caption = replaceSuffix(name, matlab ? QStringLiteral(".py") : QStringLiteral(".m"));
    m_tree->nodeChanged(root);
}

void AcquisitionWindow::treeNodeEdited(TreeNode *node, const QString &caption)
{
    node->caption = caption;
    m_tree->nodeChanged(node);
    // Signal, group and template nodes are only renamed. Running a signal or template node would
    // step its display mode or icon, which an edit should not do; the other captions are commands
    // and take effect at once.
    if (node->level() == 1 || (node->level() == 2 && isTemplatesGroup(node->parent())))
        return;
    executeTreeCommand(node);
    updateSignalLabels();
}

} // namespace zorvo
