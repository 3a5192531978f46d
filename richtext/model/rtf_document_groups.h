#pragma once
// What an RTF file holds at the document level that the editor does not
// show, kept as it was read so that a save writes it back: the style sheet,
// headers and footers (with the pictures and text boxes inside them), the
// document information ("\info"), the generator, page and section settings
// ("\paperw", "\margl", "\sectd" ...) and the other groups of the file's head,
// each as its RTF bytes, in the order of the file.
//
// The kept groups name fonts and colours by their numbers in the file's font
// and colour tables ("\f3", "\cf6"), so those tables are kept as read too: a
// save writes them first, with the fonts and colours the document needs
// beyond them after them, and the kept groups still name what they named.
//
// A document that was not read from RTF, or whose RTF had none of this, has
// none (isEmpty()); it is written as the writer's own head.
#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <vector>

#include "platform/bgr_color.h"

namespace zorvo {

struct RtfDocumentGroups {
    // The character set words of the file ("\ansi\ansicpg1251", "\mac"),
    // and the code page the kept groups' "\'hh" characters are in.
    QByteArray charset;
    int codePage = 1252;
    int defaultFont = -1; // "\deff" as read (-1: none)
    // The font table's group as read ("{\fonttbl ...}") and the fonts it
    // names, by number.
    QByteArray fontTable;
    struct Font {
        int number = 0;
        QString name;
        bool symbol = false; // "\fcharset2"
        // Its "\fcharsetN" (0 when it gives none): the code page that
        // readers take the "\'hh" of its text in.
        int charset = 0;
        bool operator==(const Font &) const = default;
    };
    std::vector<Font> fonts;
    // The colour table's group as read ("{\colortbl ...}"), its entries in
    // order (entry 0 included; clNone for an entry without a colour) and how
    // many entries it has.
    QByteArray colorTable;
    std::vector<BgrColor> colors;
    int colorEntries = 0;
    // The head of the file in order: groups and document words, each as read
    // (a group read under another "\uc" than 1 is wrapped in "\ucN" ... "\uc1").
    QByteArrayList head;

    bool isEmpty() const { return head.isEmpty(); }
    bool operator==(const RtfDocumentGroups &) const = default;
};

} // namespace zorvo
