#pragma once
// Edit fields for numbers that also accept expressions ("2*pi", "inf").
// The text is evaluated on every change; a text that is no valid value, or
// lies outside Min..Max, is shown in invalidTextColor and the field keeps its
// last valid value.
//
// Evaluation happens in a scratch copy of Defines, so a definition typed into
// a field (":pi = 3") stays inside that one evaluation and never changes the
// table the field reads from.
#include <QColor>
#include <QLineEdit>
#include <QString>

namespace zorvo {

namespace ExpressionEval {
class SymbolTable;
}

class ValueEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit ValueEdit(QWidget *parent = nullptr);

    // True: the text is read as a plain number; false: as an expression.
    bool simpleValue() const { return m_simpleValue; }
    void setSimpleValue(bool simple) { m_simpleValue = simple; }
    ExpressionEval::SymbolTable *defines() const { return m_defines; }
    void setDefines(ExpressionEval::SymbolTable *table);
    QColor invalidTextColor() const { return m_invalidTextColor; }
    void setInvalidTextColor(const QColor &color);
    // True while the shown text is a valid value.
    bool valid() const { return m_valid; }

    // Why the current text is not a valid value: the evaluator's message, or
    // "Value not in allowed range: [min - max]". Empty when it is valid.
    QString invalidReason() const;

signals:
    // The text turned valid with a new value, or turned invalid.
    void onChangeValue(ValueEdit *sender);

protected:
    // Reads the text into a number; throws with the reason when it cannot.
    long double readNumber(const QString &text, bool commaAsPoint) const;
    // Parses and range-checks the text; stores the value and returns true
    // when it is acceptable. Throws for unreadable text.
    virtual bool acceptText(const QString &text) = 0;
    virtual QString rangeText() const = 0;
    // Puts `text` into the field without reacting to it, as a valid value.
    void showText(const QString &text);

private:
    void onTextChanged();
    void applyTextColor(bool invalid);

    bool m_simpleValue = false;
    ExpressionEval::SymbolTable *m_defines;
    QColor m_invalidTextColor{128, 0, 0};  // maroon
    bool m_valid = true;
    bool m_showing = false;
};

class IntegerEdit : public ValueEdit
{
    Q_OBJECT
public:
    explicit IntegerEdit(QWidget *parent = nullptr);

    int Value() const { return m_value; }
    void setValue(int value);
    int Min() const { return m_min; }
    void setMin(int min);
    int Max() const { return m_max; }
    void setMax(int max);
    void showValue();

protected:
    bool acceptText(const QString &text) override;
    QString rangeText() const override;

private:
    int m_max = 100;
    int m_min = 0;
    int m_value = 0;
};

class FloatEdit : public ValueEdit
{
    Q_OBJECT
public:
    explicit FloatEdit(QWidget *parent = nullptr);

    QString formatString() const { return m_formatString; }
    void setFormatString(const QString &format);
    long double Value() const { return m_value; }
    void setValue(long double value);
    long double Min() const { return m_min; }
    void setMin(long double min);
    long double Max() const { return m_max; }
    void setMax(long double max);
    void showValue();

protected:
    bool acceptText(const QString &text) override;
    QString rangeText() const override;

private:
    QString Format(long double value) const;

    QString m_formatString = QStringLiteral("0.##");
    long double m_value = 0;
    long double m_min = 0;
    long double m_max = 100;
};

// Asks for one real number in Min..Max with a FloatEdit. Returns true when
// the user confirmed a valid value, which is then stored in `value`. OK on an
// invalid text explains why and keeps the dialog open.
bool inputFloatDialog(const QString &caption, const QString &prompt, long double &value,
                      long double min, long double max, int width, QWidget *parent = nullptr);

} // namespace zorvo
