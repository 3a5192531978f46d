/*
 * Builds the code tree shown beside a TI-84 BASIC document and finds its first two branches again.
 * Small lists of token codes are turned into captions through the token table, while the letter,
 * list and string nodes carry a key that identifies them. Building does nothing on a tree that is
 * already filled, so callers can ask for it before each tokenize. The lookups go by root caption
 * and child position, so the order in which build adds nodes matters.
 */
#include "jal/ti/ti_explorer.h"

#include <initializer_list>
#include <vector>

#include "editor/code_tree/code_tree_model.h"
#include "jal/ti/ti_token_table.h"

namespace zorvo {

namespace {

constexpr int TiRootImage = 30;
constexpr int TiProceduresImage = 17;
constexpr int TiVariablesImage = 2;
constexpr int ListsImage = 13;
constexpr int StringsImage = 6;

// A token: table-0 byte (prefix 0) or prefix and second byte.
struct Tok {
    int prefix;
    int byte;
};

// One-byte tokens: prefix 0 makes addTokens look them up in table 0.
std::vector<Tok> ones(std::initializer_list<int> bytes)
{
    std::vector<Tok> out;
    for (int b : bytes)
        out.push_back({0, b});
    return out;
}

// Both ends are included: range(0xBB, 0x00, 0x24) gives 37 tokens, and equal ends give one.
std::vector<Tok> range(int prefix, int from, int to)
{
    std::vector<Tok> out;
    for (int b = from; b <= to; ++b)
        out.push_back({prefix, b});
    return out;
}

std::vector<Tok> join(std::initializer_list<std::vector<Tok>> parts)
{
    std::vector<Tok> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Each token gets a node even when the table has no text for it; the unknown text then stands in,
// so a gap in the table stays visible.
void addTokens(CodeTreeNode *group, const std::vector<Tok> &tokens, const TiTokenTable &table)
{
    for (const Tok &t : tokens) {
        const int tableIndex = t.prefix ? TiTokenTable::tableOfPrefix(quint8(t.prefix)) : 0;
        QString text = table.text(tableIndex, t.byte);
        if (text.isEmpty())
            text = TiTokenTable::unknownText();
        group->addChild(text);
    }
}

// Returns nullptr for a missing or empty tree, another root caption or fewer than two children,
// which lets child(0) and child(1) be taken without further checks. Changing the caption in build
// means changing it here too.
CodeTreeNode *root(CodeTreeModel *tree)
{
    if (!tree || tree->topLevelCount() < 1)
        return nullptr;
    CodeTreeNode *r = tree->topLevel(0);
    return r->caption == QLatin1String("TI-84 Basic") && r->childCount() >= 2 ? r : nullptr;
}

} // namespace

namespace TiExplorer {

CodeTreeNode *proceduresNode(CodeTreeModel *tree)
{
    CodeTreeNode *r = root(tree);
    return r ? r->child(0) : nullptr;
}

CodeTreeNode *variablesNode(CodeTreeModel *tree)
{
    CodeTreeNode *r = root(tree);
    return r ? r->child(1) : nullptr;
}

void build(CodeTreeModel &tree, const TiTokenTable &table)
{
    // A built tree has far more than 5 nodes, so a second call returns here and keeps the notes
    // added to the nodes since. Only a nearly empty tree is cleared and filled.
    if (tree.allNodes().size() > 5)
        return;
    tree.clear();
    CodeTreeNode *r = tree.addTopLevel(QStringLiteral("TI-84 Basic"));
    r->imageIndex = TiRootImage;
    // Must stay the first child, with Variables second, because proceduresNode and variablesNode
    // pick them by index.
    r->addChild(QStringLiteral("Procedures"))->imageIndex = TiProceduresImage;

    CodeTreeNode *vars = r->addChild(QStringLiteral("Variables"));
    vars->imageIndex = TiVariablesImage;
    for (char16_t c = u'A'; c <= u'Z'; ++c) {
        CodeTreeNode *n = vars->addChild(QString(QChar(c)) + QStringLiteral(" = "));
        n->imageIndex = TiVariablesImage;
        // The key of a letter node is its character code, so A has 65 and Z has 90; the list and
        // string nodes below use their digit, 0 to 9.
        n->nodeData().linenr = int(c);
    }
    CodeTreeNode *lists = r->addChild(QStringLiteral("Lists"));
    lists->imageIndex = ListsImage;
    CodeTreeNode *strings = r->addChild(QStringLiteral("Strings"));
    strings->imageIndex = StringsImage;
    for (int d = 0; d <= 9; ++d) {
        CodeTreeNode *l = lists->addChild(QStringLiteral("L%1 = ").arg(d));
        l->imageIndex = ListsImage;
        l->nodeData().linenr = d;
        CodeTreeNode *s = strings->addChild(QStringLiteral("Str%1 = ").arg(d));
        s->imageIndex = StringsImage;
        s->nodeData().linenr = d;
    }

    // Topics in display order. Some runs are split between topics: 0xD6 and 0xE1 are skipped in
    // Program Control and listed under Misc, and prefix 0xBB goes to Statistics up to 0x24 and to
    // Misc from 0x25. When moving a code, change both places.
    const std::pair<const char *, std::vector<Tok>> groups[] = {
        {"Trigonometric", ones({0xC2, 0xC4, 0xC6, 0xC3, 0xC5, 0xC7})},
        {"Hyperbolic", ones({0xC8, 0xCA, 0xC9, 0xCB})},
        {"General", ones({0x3C, 0x3D, 0x40, 0x5B, 0x12, 0xBC, 0xBD, 0xBE, 0x3B, 0xBF, 0xC0, 0xC1, 0x3E, 0x3A})},
        {"Power", ones({0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F})},
        {"Statistics", join({ones({0x19, 0x1A, 0x21, 0x1F, 0x20}), range(0xBB, 0x00, 0x24)})},
        {"Matrix", ones({0x15, 0x16, 0x17, 0x18})},
        {"Graph", range(0x7E, 0x00, 0x12)},
        {"Draw", {}},
        {"Solve", ones({0x22, 0x23, 0x24, 0x25, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F})},
        {"Program Control", join({range(0, 0xCE, 0xD5), range(0, 0xD7, 0xE0), range(0, 0xE2, 0xEF)})},
        {"Date Time", range(0xEF, 0x00, 0x10)},
        {"Notation", ones({0x64, 0x65, 0x67, 0x68, 0x69, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78})},
        {"Transform", ones({0x1B, 0x1C, 0x1D, 0x1E})},
        {"Misc", join({ones({0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x5D, 0x5E, 0x5F, 0x7A, 0x7B, 0x7C, 0x7D, 0x7F,
                             0x80, 0x81, 0x82, 0x83, 0x84}),
                       range(0, 0x86, 0x90), ones({0x92, 0x94, 0x95, 0x96, 0x97}), range(0, 0xAB, 0xBB),
                       range(0, 0xF0, 0xFF), ones({0xD6, 0xE1}), range(0xBB, 0x25, 0x5B), range(0xBB, 0x64, 0x6C),
                       range(0xBB, 0xCE, 0xCE), range(0xEF, 0x11, 0x16)})},
    };
    for (const auto &[name, tokens] : groups) {
        CodeTreeNode *g = r->addChild(QString::fromLatin1(name));
        // Draw is the one topic with a further level, so its entry in the table is empty and its
        // tokens are given here; the match is by name.
        if (QLatin1String(name) == QLatin1String("Draw")) {
            addTokens(g->addChild(QStringLiteral("Draw")),
                      ones({0x85, 0x9C, 0xA6, 0x9D, 0xA7, 0xA9, 0xA4, 0xA8, 0xA5, 0x93}), table);
            addTokens(g->addChild(QStringLiteral("Points")), ones({0x9E, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3, 0x13}), table);
            addTokens(g->addChild(QStringLiteral("Store")), ones({0x98, 0x99, 0x9A, 0x9B}), table);
        } else {
            addTokens(g, tokens, table);
        }
    }
    r->expanded = true;
}

} // namespace TiExplorer

} // namespace zorvo
