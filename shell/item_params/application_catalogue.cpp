/*
 * Supplies the fixed table of captions and image numbers from which the chooser dialog builds its
 * tree, and the rule that tells a selectable entry from a mere heading or placeholder. The two
 * belong together, because an entry's image number is both its icon and the value isChoosable()
 * judges. Captions are data as well as text: the dialog copies a chosen one into a label and later
 * looks up the item kind by it, so rewording an entry can change the resulting kind.
 */
#include "shell/item_params/application_catalogue.h"

namespace zorvo {

namespace appcatalogue {

QString rootCaption()
{
    return QStringLiteral("Applications");
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. Captions are unique only within a category: "Hex Editor" stands in four of them,
// which is why a lookup needs the category too.
const QVector<ApplicationCategory> &categories()
{
    // Changing an image number can also enable or disable an entry. Two captions are listed under
    // both the audio and the video category, with 14 in the first and 15 in the second, so they
    // can be chosen only from the first.
    static const QVector<ApplicationCategory> list = {
        {QStringLiteral("Audio player"),
         {{QStringLiteral("Default Audio (recommended)"), 14},
          {QStringLiteral("MediaPlayer"), 14},
          {QStringLiteral("QuickTime"), 14},
          {QStringLiteral("Sonivex"), 14}}},
        {QStringLiteral("Code Editor + compiler"),
         {{QStringLiteral("(main) Basic87"), 15},
          {QStringLiteral("AutoIt CodeEditor"), 15},
          {QStringLiteral("Batch CodeEditor + Launcher"), 19},
          {QStringLiteral("VB-Script"), 186},
          {QStringLiteral("Xteq Tweaking"), 176},
          {QStringLiteral("Java-Script"), 185},
          {QStringLiteral("(main) JAL CodeEditor + Compiler"), 22},
          {QStringLiteral("MatLab Codeeditor + Compiler"), 31},
          {QStringLiteral("(main) Rid2UZI + compiler"), 15},
          {QStringLiteral("PHP CodeEditor"), 14},
          {QStringLiteral("Python Codeeditor + Compiler"), 210},
          {QStringLiteral("TI-Basic"), 30},
          {QStringLiteral("TI-BZC"), 30},
          {QStringLiteral("Hex Editor"), 23}}},
        {QStringLiteral("Code Editor"),
         {{QStringLiteral("Batch"), 19},
          {QStringLiteral("Basic"), 15},
          {QStringLiteral("CSS"), 15},
          {QStringLiteral("C# CodeEditor"), 14},
          {QStringLiteral("general"), 15},
          {QStringLiteral("HTML"), 15},
          {QStringLiteral("INI-file CodeEditor"), 14},
          {QStringLiteral("Inno Setup CodeEditor"), 14},
          {QStringLiteral("JAL CodeEditor"), 22},
          {QStringLiteral("Java CodeEditor"), 14},
          {QStringLiteral("MatLab"), 31},
          {QStringLiteral("Pascal CodeEditor"), 14},
          {QStringLiteral("PHP CodeEditor"), 14},
          {QStringLiteral("PICasm CodeEditor"), 14},
          {QStringLiteral("PIC assembler"), 22},
          {QStringLiteral("Python CodeEditor"), 210},
          {QStringLiteral("VB CodeEditor"), 14},
          {QStringLiteral("XML CodeEditor"), 27},
          {QStringLiteral("Hex Editor"), 23}}},
        {QStringLiteral("Executables"),
         {{QStringLiteral("Executable"), 13},
          {QStringLiteral("Batch CodeEditor + Launcher"), 19},
          {QStringLiteral("VB-Script"), 186},
          {QStringLiteral("Java-Script"), 185},
          {QStringLiteral("Windows Associate"), 13},
          {QStringLiteral("Hex Editor"), 23}}},
        {QStringLiteral("Graphics"),
         {{QStringLiteral("Block CAD"), 15},
          {QStringLiteral("Graphics"), 18},
          {QStringLiteral("Vector Editor"), 18},
          {QStringLiteral("VeroBoard Design"), 15},
          {QStringLiteral("BreadBoard Design"), 15}}},
        {QStringLiteral("LEGO"), {{QStringLiteral("Block CAD"), 15}, {QStringLiteral("NQC"), 15}}},
        {QStringLiteral("Miscellaneuos"),
         {{QStringLiteral("Hex Editor"), 23},
          {QStringLiteral("OLE container"), 23},
          {QStringLiteral("Time Series"), 23},
          {QStringLiteral("Report"), 15},
          {QStringLiteral("Windows Associate"), 13},
          {QStringLiteral("Data Acquisition"), 17},
          {QStringLiteral("Revara DodoVedez"), 179},
          {QStringLiteral("New Test Module"), 17}}},
        {QStringLiteral("URL Browser"),
         {{QStringLiteral("Default Browser"), 15},
          {QStringLiteral("Webbrowser (IE)"), 13},
          {QStringLiteral("Mozilla Based"), 15}}},
        {QStringLiteral("Video player"),
         {{QStringLiteral("MediaPlayer"), 15}, {QStringLiteral("Kinovex"), 15}, {QStringLiteral("QuickTime"), 15}}},
        {QStringLiteral("Wysiwyg Editor"),
         {{QStringLiteral("ASCII editor"), 13},
          {QStringLiteral("HTML / RTF editor"), 14},
          {QStringLiteral("HTML Wysiwyg Editor"), 14}}},
    };
    return list;
}

// Only 0 and 15 are refused: 14 gives true, 15 gives false. An item without a stored number reads
// as 0 and is refused as well. There is no range check on other numbers.
bool isChoosable(int image)
{
    return image != 0 && image != 15;
}

} // namespace appcatalogue

} // namespace zorvo
