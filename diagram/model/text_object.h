#pragma once
// A block of text with inline formatting codes (backslash codes for new
// lines, bold, italic, super- and subscript, sizes, fonts, page number and
// title, and a few special characters), and the base of every figure that
// carries a label.
#include "diagram/model/diagram_object.h"

#include <QRect>

namespace zorvo {

namespace diagram {

class TextObject : public DiagramObject
{
public:
    TextObject() = default;
    // A plain object holding Text, named after it.
    explicit TextObject(const QString &text);
    const char *className() const override { return "TTextObject"; }

    void saveToStream(BaseStream &stream) override;
    void readRecord(record::RecordReader &in, int version) override;
    QVariant getProperty(int n) const override;
    void setProperty(int n, const QVariant &value) override;
    DiagramObject *clone() const override;
    void draw(QPainter &canvas, const DrawContext &c, int index) override;
    ObjectProperties supportedProperties() const override;
    uint8_t typeId() const override { return otText; }

    // Sets the text; a name that came from the old text (or the class
    // default) follows it, a name the user gave stays.
    void setText(const QString &value);
    // The first 16 characters of the text without its codes, trimmed.
    QString makeObjectName(const QString &value) const;

    QString text;
    int8_t horzAlign = 0; // -1 left, 0 block left, 1 right, 2 centre, 3 block right
    int8_t vertAlign = 0; // -1 top, 0 centre, 1 bottom
    uint32_t textColor = 0;
    // Screen rectangle of the text at the last draw; not stored.
    QRect textRect;

protected:
    // The text part of drawing (figures call it after their own figure).
    void drawText(QPainter &canvas, const DrawContext &c, int index);
};

// The text without its formatting codes.
QString stripTextEscapes(const QString &s);
// Files before version 8 wrote superscript as \U and \u.
QString convertOldTextCodes(const QString &s);
// A character code of the "Symbol" font as the Unicode character it shows.
QChar symbolFontCharacter(char16_t code);

} // namespace diagram

} // namespace zorvo
