/*
 * Plain string helpers for the code editor that keep no state between calls. The listing formatter
 * makes one pass over the lines, then trims the head of its result. During the pass, lines wait in
 * a pending list until a later line decides whether they are written or dropped.
 */
#include "editor/window/editor_document.h"

#include <QDir>
#include <QFileInfo>

namespace zorvo {

ItemKind kindForExtension(const QString &ext)
{
    const QString e = ext.toLower();
    if (e == QLatin1String("jal"))
        return ItemKind::JalSource;
    if (e == QLatin1String("asm"))
        return ItemKind::PicAssembler;
    if (e == QLatin1String("m"))
        return ItemKind::MatLabSource;
    if (e == QLatin1String("py"))
        return ItemKind::PythonSource;
    if (e == QLatin1String("txt"))
        return ItemKind::AsciiEditor;
    return ItemKind::None;
}


// Each tab becomes a fixed number of blanks, not a jump to the next tab stop. A width of zero or
// less removes the tabs.
QString expandTabs(const QString &text, int tabWidth)
{
    if (!text.contains(QLatin1Char('\t')))
        return text;
    QString t = text;
    t.replace(QLatin1Char('\t'), QString(qMax(tabWidth, 0), QLatin1Char(' ')));
    return t;
}

QStringList formatCompilerListing(const QStringList &lines)
{
    QStringList out;
    // Lines held since the last flush. A source line writes them only if code is set, so a stretch
    // without instructions is dropped.
    QStringList pending;
    bool code = false;
    bool source = false;
    const QString box = QStringLiteral(";XXXXXXXXXXXXXXXXXXXXXX");
    auto flush = [&] {
        out += pending;
        pending.clear();
    };
    for (const QString &raw : lines) {
        QString l = raw.trimmed();
        if (l.contains(QLatin1String("; c(")))
            continue;
        if (!l.isEmpty()) {
            if (l.startsWith(QLatin1String("l_"))) {
                flush();
                code = false;
                l = QString(18, QLatin1Char(' ')) + l;
            } else if (l.startsWith(QLatin1String("; --- proce"))) {
                break;
            } else if (l.contains(QLatin1String("EQU"))) {
                // kept as it is
            } else if (l.startsWith(QLatin1Char(';'))) {
                l = QLatin1Char(';') + l.mid(1).trimmed();
                source = l.toLower().endsWith(QLatin1String(".jal"));
            } else {
                code = true;
                // The last nine characters move in front of the instruction: "movlw 5 ; 0012 3005"
                // becomes 23 blanks, "0012 3005", four blanks, "movlw 5".
                const int semi = l.indexOf(QLatin1Char(';'));
                if (semi >= 0)
                    l = QString(23, QLatin1Char(' ')) + l.right(9) + QString(4, QLatin1Char(' '))
                        + l.left(semi).trimmed();
            }
        }
        if (source) {
            if (code)
                flush();
            pending.clear();
            code = false;
            out << QString() << QString() << box << l << box << QString();
            source = false;
        } else {
            pending << l;
        }
    }
    // Also reached when the "; --- proce" line ends the loop, so the lines pending then are kept.
    flush();
    for (int i : {3, 2, 1})
        if (i < out.size())
            out.removeAt(i);
    // The head up to the first variable; a listing without one keeps its lines.
    int firstVariable = 2;
    while (firstVariable < out.size() && !out.at(firstVariable).contains(QLatin1String("v_")))
        ++firstVariable;
    // The first two lines stay, whatever they hold.
    if (firstVariable < out.size())
        out.erase(out.begin() + qMin(2, int(out.size())), out.begin() + firstVariable);
    return out;
}

} // namespace zorvo
