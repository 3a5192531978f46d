#pragma once
// The documentation page of a JAL library, built from the library's own
// comment blocks: title, the generated-by lines, description, example,
// license and version history, the included files with their dates, and the
// public procedures and functions with the comment block above each.
//
// Comment blocks the builder reads (each line trimmed first):
//   "-- <name ..."          a section header ("title", "description",
//                           "example", "license", "version", ...): another
//                           header of the section being read is a
//                           subheading, any other header ends the section
//   "-- ---..." or "--"     paragraph break
//   "--  text" / ";<blank>text"   starts a paragraph
//   "--text" / ";text"      continues the paragraph
//   anything else           code: ends the section
// Procedure comments stand between two lines holding "----------" above the
// declaration.
//
// No screen and no files: the caller gives the source lines and answers for
// the included files.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

#include "richtext/model/rich_item.h"
#include "platform/bgr_color.h"

namespace zorvo {

class JalDocPage
{
public:
    // A source larger than this is not read (outside input).
    static constexpr qint64 MaxSourceBytes = 16LL * 1024 * 1024;
    // Colours of the page: background, text style 1 and text style 2.
    static constexpr BgrColor PageColor = 0xE8E8E8;
    static constexpr BgrColor HeadingColor = 0xFF0000;
    static constexpr BgrColor SubheadingColor = 0xFF6C6C;

    struct IncludedFile {
        bool found = false;
        QString fileName; // as found in the folder
        QDate date;
    };

    QStringList lines;      // the source
    QString sourceFileName; // "lib.jal"
    QString sourceFolder;   // shown beside every included file
    QDate sourceDate;
    // Looks an included file up in the source's folder, by its name
    // ("name.jal" in lower case).
    std::function<IncludedFile(const QString &fileName)> findInclude;
    // The short date form (the system's by default).
    std::function<QString(const QDate &)> dateText;

    // Builds the page.
    void build();
    RichItemList items() const { return m_items; }
    QString title() const { return m_title; }

    // The first line whose lower-case text holds "<" + name; -1 when none.
    int findDocSection(const QString &name) const;

private:
    enum class LineKind { Header, Break, Start, Continue, Code };
    struct DocLine {
        LineKind kind = LineKind::Code;
        QString text; // the line's text (headers: the text after "-- <")
    };
    DocLine readDocLine(int index) const;
    void addDocLine(const QString &text, int style, bool newParagraph);
    void addEmptyLine();
    void addDocText(const QString &text);
    void showDocSection(const QString &kind, const QString &name, const QString &heading);
    void addIncludedFiles();
    void addPublicRoutines();
    QString date(const QDate &d) const;

    RichItemList m_items;
    QString m_title;
    bool m_lastEmpty = false;
};

} // namespace zorvo
