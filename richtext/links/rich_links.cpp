#include "richtext/links/rich_links.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include "richtext/model/rich_document.h"
#include "richtext/model/style_sets.h"
#include "shell/data/item_kinds.h"

namespace zorvo {

namespace RichLinks {

namespace {

using LinkProperty = RichDocument::Property;

const QString ScriptStandIn = QStringLiteral("http://weird_");
const QString KeptPartStandIn = QStringLiteral("http://kept_");

bool isStandIn(const QString &tag) { return isScriptStandIn(tag) || isKeptPartStandIn(tag); }

bool isCheckpoint(const QTextCharFormat &f) { return f.objectType() == RichDocument::CheckpointObjectType; }

QTextCharFormat textFormat(const StyleSet &styles, int style, const QString &tag)
{
    QTextCharFormat f = styles.charFormat(style);
    f.setProperty(LinkProperty::TextStyleProperty, style);
    if (!tag.isEmpty()) {
        f.setProperty(LinkProperty::TagProperty, tag);
        if (styles.textStyle(style).jump) {
            f.setAnchor(true);
            f.setAnchorHref(tag.section(QLatin1Char('|'), 0, 0));
        }
    }
    return f;
}

// The fragment holding the character at `position` (invalid past a block's end).
QTextFragment fragmentAt(QTextDocument *doc, int position)
{
    const QTextBlock b = doc->findBlock(position);
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.contains(position))
            return f;
    }
    return {};
}

// Where the caret item's checkpoint marker stands or would stand.
int caretItemStart(const QTextCursor &cursor, QTextFragment *itemFragment)
{
    QTextDocument *doc = cursor.document();
    const QTextBlock block = cursor.block();
    int pos = cursor.position();
    // The item at the caret: the character after it, or before it at a paragraph's end.
    if (pos >= block.position() + block.length() - 1 && pos > block.position())
        --pos;
    QTextFragment f = fragmentAt(doc, pos);
    if (!f.isValid())
        return block.position();
    if (itemFragment)
        *itemFragment = f;
    return f.position();
}

} // namespace

int linkKind(const QString &tag)
{
    const QString target = tag.section(QLatin1Char('|'), 0, 0).trimmed();
    if (isInternetUrl(target))
        return LinkKind::Web;
    const QString lower = target.toLower();
    if (lower.endsWith(QLatin1String(".url")))
        return LinkKind::InternetShortcut;
    if (lower.endsWith(QLatin1String(".lnk")))
        return LinkKind::WindowsShortcut;
    if (target.contains(QLatin1Char('@')))
        return LinkKind::Mail;
    QString ext = QFileInfo(target.section(QLatin1Char('#'), 0, 0)).suffix().toUpper();
    if (ext.startsWith(QLatin1String("HTM")))
        return LinkKind::HtmlPage;
    return LinkKind::Other;
}

QString tagToText(const QString &tag) { return tag; }

QString textToTag(const QString &text)
{
    return text == QLatin1String("0") ? QString() : text;
}

Jump decideJump(const QString &tag, const QString &pageFile)
{
    Jump jump;
    const QString address = tag.section(QLatin1Char('|'), 0, 0).trimmed();
    jump.target = address;
    if (isScriptStandIn(address)) {
        jump.action = Jump::ScriptBlock;
        jump.scriptBlock = address.mid(ScriptStandIn.size()).toInt();
        return jump;
    }
    if (isKeptPartStandIn(address)) {
        jump.action = Jump::ScriptBlock;
        jump.keptPart = std::max(address.mid(KeptPartStandIn.size()).toInt(), 1);
        return jump;
    }
    if (isInternetUrl(address) || isMailtoLink(address))
        return jump;
    if (address.startsWith(QLatin1Char('#'))) {
        jump.action = Jump::ScrollToAnchor;
        jump.anchor = address.mid(1).replace(QLatin1String("%20"), QLatin1String(" "));
        return jump;
    }
    if (address.isEmpty()) {
        // An empty address is the page itself, as in a browser.
        jump.target = jump.file = pageFile;
        return jump;
    }
    if (isUrl(address)) {
        const QUrl url(address);
        jump.file = url.toLocalFile();
        return jump;
    }
    // Relative targets are taken against the page's folder, never the
    // process's current folder. A "#" starts the place in the file unless
    // the file's own name holds it.
    const QString folder = pageFile.isEmpty() ? QDir::currentPath() : QFileInfo(pageFile).absolutePath();
    const auto absolute = [&folder](const QString &path) {
        return QDir::isRelativePath(path) ? QDir::cleanPath(QDir(folder).absoluteFilePath(path)) : path;
    };
    const qsizetype hash = address.indexOf(QLatin1Char('#'));
    QString path = address;
    QString place;
    if (hash > 0 && !QFileInfo::exists(absolute(address))) {
        path = address.left(hash);
        place = address.mid(hash);
    }
    jump.file = absolute(path);
    // A name written as in a web address ("my%20page.htm") is found under
    // its own name.
    if (!QFileInfo::exists(jump.file)) {
        const QString decoded = absolute(QUrl::fromPercentEncoding(path.toUtf8()));
        if (QFileInfo::exists(decoded))
            jump.file = decoded;
    }
    jump.target = jump.file + place;
    return jump;
}

bool isScriptStandIn(const QString &tag)
{
    return tag.startsWith(ScriptStandIn, Qt::CaseInsensitive);
}

bool isKeptPartStandIn(const QString &tag)
{
    return tag.startsWith(KeptPartStandIn, Qt::CaseInsensitive);
}

namespace {

// The format of the character at `position` of its paragraph; false at the
// paragraph's end (or outside the document).
bool characterFormat(const QTextDocument *doc, int position, QTextCharFormat *format)
{
    const QTextBlock block = doc->findBlock(position);
    if (!block.isValid() || position < block.position() || position >= block.position() + block.length() - 1)
        return false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (position >= f.position() && position < f.position() + f.length()) {
            *format = f.charFormat();
            return true;
        }
    }
    return false;
}

// Text that typing may continue: not a link, picture, checkpoint or list marker.
bool plainText(const QTextCharFormat &f)
{
    return f.stringProperty(LinkProperty::TagProperty).isEmpty() && !f.isImageFormat() && !isCheckpoint(f)
           && !f.hasProperty(LinkProperty::ListStyleProperty);
}

// The editor's plain text style: what typed text gets where nothing beside
// it has a look to take.
QTextCharFormat plainStyle(const StyleSet &styles)
{
    QTextCharFormat format = styles.charFormat(0);
    format.setProperty(LinkProperty::TextStyleProperty, 0);
    return format;
}

// Whether one of the page's elements `elements` (kept entries, one a line:
// RichItem::htmlInline, htmlBlocks) carries one of the anchors from..to-1
// as its id (or, an anchor around text, its name).
bool keptElementCarries(const QTextDocument *doc, const QString &elements, int from, int to)
{
    if (elements.isEmpty())
        return false;
    const QStringList entries = elements.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QTextCharFormat anchor;
    for (int at = from; at < to; ++at) {
        if (!characterFormat(doc, at, &anchor))
            continue;
        const QString name = keptAttributeValue(anchor.stringProperty(LinkProperty::CheckpointNameProperty));
        if (!name.isEmpty()
            && std::any_of(entries.begin(), entries.end(),
                           [&name](const QString &entry) { return keptElementCarriesAnchor(entry, name); }))
            return true;
    }
    return false;
}

// Where the anchors from `from` on end in their paragraph.
int anchorsEnd(const QTextDocument *doc, int from)
{
    QTextCharFormat f;
    while (characterFormat(doc, from, &f) && isCheckpoint(f))
        ++from;
    return from;
}

// Whether typing at the start of a paragraph, in front of its anchors
// from..to-1, goes on in the text `f` after them: where that text carries
// the page's line break in front of it (the break and its id ride with
// that text), or the page's element around that text or the paragraph
// has one of the anchors as its id. Typed in front, the text would stand
// between the element and its anchor.
bool pageTextGoesOnAfterAnchors(const QTextCursor &cursor, const QTextCharFormat &f, int from, int to)
{
    if (!plainText(f))
        return false;
    const QTextDocument *doc = cursor.document();
    return !f.stringProperty(LinkProperty::HtmlBreakProperty).isEmpty()
           || keptElementCarries(doc, f.stringProperty(LinkProperty::HtmlInlineProperty), from, to)
           || keptElementCarries(doc, cursor.block().blockFormat().stringProperty(LinkProperty::HtmlBlocksProperty),
                                 from, to);
}

// Whether the anchors from..to-1 at the start of the caret's paragraph (or
// of its list item's text) are the ids of the page's element the paragraph
// is: its list item ("li id=x", kept on the marker) or a block it stands
// in ("<div id=x>", "<p id=x>"). Text typed in front of them would stand
// between that element and its id, which a saved page then writes as a
// named anchor after the text.
bool paragraphElementCarries(const QTextCursor &cursor, const RichDocument::MarkerSpan &marker, int from, int to)
{
    const QTextDocument *doc = cursor.document();
    return (marker.isValid()
            && keptElementCarries(doc, marker.format.stringProperty(LinkProperty::HtmlElementProperty), from, to))
           || keptElementCarries(doc, cursor.block().blockFormat().stringProperty(LinkProperty::HtmlBlocksProperty),
                                 from, to);
}

} // namespace

bool keepTypingOffScriptStandIn(QTextCursor &cursor, const StyleSet &styles)
{
    const QString tag = cursor.charFormat().stringProperty(LinkProperty::TagProperty);
    if (!isStandIn(tag))
        return false;
    const QTextDocument *doc = cursor.document();
    const auto standInAt = [&](int position) {
        QTextCharFormat f;
        return characterFormat(doc, position, &f) && f.stringProperty(LinkProperty::TagProperty) == tag;
    };
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    const bool atParagraphStart = doc->findBlock(from).position() == from;
    if (!atParagraphStart && standInAt(from - 1) && standInAt(to))
        return false; // inside the stand-in's text
    bool changed = false;
    if (cursor.hasSelection()) {
        cursor.removeSelectedText();
        changed = true;
    }
    if (!isStandIn(cursor.charFormat().stringProperty(LinkProperty::TagProperty)))
        return changed;
    const int at = cursor.position();
    QTextCharFormat beside;
    QTextCharFormat after;
    QTextCharFormat before;
    if (characterFormat(doc, at, &after) && plainText(after)) {
        beside = after;
    } else if (cursor.block().position() < at && characterFormat(doc, at - 1, &before) && plainText(before)) {
        beside = before;
    } else {
        beside = plainStyle(styles);
    }
    cursor.setCharFormat(beside);
    return true;
}

namespace {

// At the start of a paragraph's text (a new list item's after its marker),
// the format typing takes may still be a link's that Enter carried over from
// the end of the line before. Unless the link's own text follows, the typed
// text is no part of it.
bool keepTypingOffCarriedLink(QTextCursor &cursor, const StyleSet &styles)
{
    const QString tag = cursor.charFormat().stringProperty(LinkProperty::TagProperty);
    if (tag.isEmpty() || isStandIn(tag))
        return false;
    QTextCharFormat after;
    const bool textAfter = characterFormat(cursor.document(), cursor.position(), &after);
    if (textAfter && after.stringProperty(LinkProperty::TagProperty) == tag)
        return false; // in front of the link's text
    cursor.setCharFormat(textAfter && plainText(after) ? after : plainStyle(styles));
    return true;
}

} // namespace

bool keepTypingOffLinkEnd(QTextCursor &cursor, const StyleSet &styles)
{
    if (cursor.hasSelection())
        return false;
    const QTextDocument *doc = cursor.document();
    const int at = cursor.position();
    const int blockStart = cursor.block().position();
    const RichDocument::MarkerSpan marker = RichDocument::listMarker(cursor.block());
    if (at == (marker.isValid() ? marker.to : blockStart))
        return keepTypingOffCarriedLink(cursor, styles);
    QTextCharFormat before;
    if (at <= blockStart || !characterFormat(doc, at - 1, &before) || before.isImageFormat())
        return false;
    const QString tag = before.stringProperty(LinkProperty::TagProperty);
    if (tag.isEmpty() || isStandIn(tag) || before.hasProperty(LinkProperty::ListStyleProperty))
        return false;
    QTextCharFormat after;
    const bool textAfter = characterFormat(doc, at, &after);
    if (textAfter && after.stringProperty(LinkProperty::TagProperty) == tag)
        return false; // inside the link's text
    QTextCharFormat beside;
    if (textAfter && plainText(after)) {
        beside = after;
    } else {
        // The text in front of the link, in its paragraph.
        int start = at - 1;
        QTextCharFormat f;
        while (start > blockStart && characterFormat(doc, start - 1, &f)
               && f.stringProperty(LinkProperty::TagProperty) == tag)
            --start;
        if (start > blockStart && characterFormat(doc, start - 1, &f) && plainText(f)) {
            beside = f;
        } else {
            beside = plainStyle(styles);
        }
    }
    cursor.setCharFormat(beside);
    return true;
}

bool keepTypingOffCheckpoint(QTextCursor &cursor, const StyleSet &styles)
{
    if (cursor.hasSelection())
        return false;
    const QTextDocument *doc = cursor.document();
    const int blockStart = cursor.block().position();
    // A list item's text starts after its marker.
    const RichDocument::MarkerSpan marker = RichDocument::listMarker(cursor.block());
    const int textStart = marker.isValid() ? marker.to : blockStart;
    int at = cursor.position();
    QTextCharFormat f;
    while (at > blockStart && characterFormat(doc, at - 1, &f) && isCheckpoint(f))
        --at;
    if (at == cursor.position()) {
        if (at != blockStart && at != textStart)
            return false;
        const int end = anchorsEnd(doc, at);
        if (end == at)
            return false;
        // Anchors that end the paragraph (an empty item or box) have no text
        // after them to go on in.
        const bool textAfter = characterFormat(doc, end, &f);
        if (!paragraphElementCarries(cursor, marker, at, end)
            && (!textAfter || !pageTextGoesOnAfterAnchors(cursor, f, at, end)))
            return false;
        cursor.setPosition(end);
    }
    QTextCursor inFront(cursor);
    inFront.setPosition(at);
    QTextCharFormat beside;
    if (characterFormat(doc, cursor.position(), &f) && plainText(f)
        && keptElementCarries(doc, f.stringProperty(LinkProperty::HtmlInlineProperty), at, cursor.position())) {
        // At the start of the text of a page's element whose id the anchor
        // is ("<span id=x>"): typing goes on in that element.
        beside = f;
    } else if (keepTypingOffLinkEnd(inFront, styles)) {
        beside = inFront.charFormat();
    } else if (at > blockStart && characterFormat(doc, at - 1, &f) && plainText(f)) {
        beside = f;
    } else if (characterFormat(doc, cursor.position(), &f) && plainText(f)) {
        beside = f;
    } else {
        beside = plainStyle(styles);
    }
    cursor.setCharFormat(beside);
    return true;
}

std::vector<Checkpoint> checkpoints(const RichDocument &doc)
{
    std::vector<Checkpoint> out;
    QTextDocument *t = doc.textDocument();
    for (QTextBlock b = t->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            if (!isCheckpoint(cf))
                continue;
            for (int i = 0; i < f.length(); ++i)
                out.push_back({cf.stringProperty(LinkProperty::CheckpointNameProperty),
                               cf.stringProperty(LinkProperty::CheckpointTagProperty), f.position() + i});
        }
    return out;
}

int findCheckpoint(const RichDocument &doc, const QString &name)
{
    for (const Checkpoint &c : checkpoints(doc))
        if (c.name == name)
            return c.position;
    return -1;
}

CaretCheckpoint caretCheckpoint(const RichDocument &doc, const QTextCursor &cursor)
{
    CaretCheckpoint out;
    QTextFragment item;
    const int start = caretItemStart(cursor, &item);
    int marker = -1;
    if (item.isValid() && isCheckpoint(item.charFormat()))
        marker = cursor.position() < item.position() + item.length() ? cursor.position() : item.position();
    else if (start > cursor.block().position()) {
        const QTextFragment before = fragmentAt(cursor.document(), start - 1);
        if (before.isValid() && isCheckpoint(before.charFormat()))
            marker = start - 1;
    }
    if (marker < 0)
        return out;
    const std::vector<Checkpoint> all = checkpoints(doc);
    for (int i = 0; i < int(all.size()); ++i)
        if (all[i].position == marker) {
            out.number = i;
            out.checkpoint = all[i];
        }
    return out;
}

void setCaretCheckpoint(RichDocument &doc, const QTextCursor &cursor, const QString &name, const QString &tag)
{
    QTextCharFormat cp;
    cp.setObjectType(RichDocument::CheckpointObjectType);
    cp.setProperty(LinkProperty::CheckpointNameProperty, name);
    cp.setProperty(LinkProperty::CheckpointTagProperty, tag);
    const CaretCheckpoint current = caretCheckpoint(doc, cursor);
    QTextCursor c(cursor.document());
    c.beginEditBlock();
    if (current.number >= 0) {
        c.setPosition(current.checkpoint.position);
        c.setPosition(current.checkpoint.position + 1, QTextCursor::KeepAnchor);
        c.setCharFormat(cp);
    } else {
        c.setPosition(caretItemStart(cursor, nullptr));
        c.insertText(QString(QChar::ObjectReplacementCharacter), cp);
    }
    c.endEditBlock();
}

bool removeCaretCheckpoint(RichDocument &doc, const QTextCursor &cursor)
{
    const CaretCheckpoint current = caretCheckpoint(doc, cursor);
    if (current.number < 0)
        return false;
    QTextCursor c(cursor.document());
    c.setPosition(current.checkpoint.position);
    c.setPosition(current.checkpoint.position + 1, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    return true;
}

CaretLink caretLink(const QTextCursor &cursor)
{
    CaretLink link;
    const QTextBlock block = cursor.block();
    int pos = cursor.position();
    QTextFragment at = fragmentAt(cursor.document(), pos);
    auto isLink = [](const QTextFragment &f) {
        return f.isValid() && f.charFormat().intProperty(LinkProperty::TextStyleProperty) == TextStyleRole::Link
               && !f.charFormat().isImageFormat() && !isCheckpoint(f.charFormat());
    };
    if (!isLink(at) && pos > block.position())
        at = fragmentAt(cursor.document(), pos - 1);
    if (!isLink(at))
        return link;
    const QString tag = at.charFormat().stringProperty(LinkProperty::TagProperty);
    // The link is the run of neighbouring fragments with its style and tag.
    std::vector<QTextFragment> frags;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        frags.push_back(it.fragment());
    int i = 0;
    while (i < int(frags.size()) && !(frags[i] == at))
        ++i;
    auto same = [&](const QTextFragment &f) { return isLink(f) && f.charFormat().stringProperty(LinkProperty::TagProperty) == tag; };
    int first = i;
    while (first > 0 && same(frags[first - 1]))
        --first;
    int last = i;
    while (last + 1 < int(frags.size()) && same(frags[last + 1]))
        ++last;
    link.start = frags[first].position();
    link.end = frags[last].position() + frags[last].length();
    for (int k = first; k <= last; ++k)
        link.text += frags[k].text();
    link.tag = tag;
    return link;
}

void setLinkTag(RichDocument &doc, const CaretLink &link, const QString &tag)
{
    if (!link.isValid())
        return;
    QTextCursor c(doc.textDocument());
    c.setPosition(link.start);
    c.setPosition(link.end, QTextCursor::KeepAnchor);
    c.setCharFormat(textFormat(doc.styleSet(), TextStyleRole::Link, tag));
}

void insertAnchorLink(RichDocument &doc, QTextCursor &cursor, const QString &name)
{
    const StyleSet &styles = doc.styleSet();
    const QTextCharFormat current = cursor.charFormat();
    const int style = current.hasProperty(LinkProperty::TextStyleProperty) && !current.hasProperty(LinkProperty::ListStyleProperty)
                          ? current.intProperty(LinkProperty::TextStyleProperty)
                          : 0;
    cursor.beginEditBlock();
    cursor.insertText(QStringLiteral(" "), textFormat(styles, styles.textStyle(style).jump ? 0 : style, QString()));
    cursor.insertText(name, textFormat(styles, TextStyleRole::Link, QStringLiteral("#") + name));
    cursor.insertText(QStringLiteral(" "), textFormat(styles, TextStyleRole::Normal, QString()));
    cursor.endEditBlock();
}

void insertDroppedLink(RichDocument &doc, QTextCursor &cursor, const QString &text, const QString &tag)
{
    const StyleSet &styles = doc.styleSet();
    const QTextCharFormat current = cursor.charFormat();
    const int style = current.hasProperty(LinkProperty::TextStyleProperty) ? current.intProperty(LinkProperty::TextStyleProperty) : 0;
    const QTextCharFormat plain = textFormat(styles, styles.textStyle(style).jump ? 0 : style, QString());
    cursor.beginEditBlock();
    cursor.insertBlock(cursor.blockFormat(), plain);
    cursor.insertText(QStringLiteral("  "), plain);
    cursor.insertText(text, textFormat(styles, TextStyleRole::Link, tag));
    const QTextCharFormat normal = textFormat(styles, TextStyleRole::Normal, QString());
    cursor.insertBlock(cursor.blockFormat(), normal);
    cursor.setCharFormat(normal);
    cursor.endEditBlock();
}

int itemAtPosition(const RichDocument &doc, int position)
{
    const int count = doc.itemCount();
    int lo = 0, hi = count - 1, found = count > 0 ? 0 : -1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int p = doc.itemPosition(mid);
        if (p >= 0 && p <= position) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return found;
}

} // namespace RichLinks

} // namespace zorvo
