/*
 * Numeric line edits that check their text at every change, and a modal dialog that asks for one
 * number with such a field. Typed text goes from onTextChanged to the subclass's acceptText, which
 * reads it through readNumber and stores it only when it is in range. Values set by code go the
 * other way: setValue clamps, and showValue writes the text through showText, which keeps
 * onTextChanged from reading it back. While m_valid is false the stored value is older than the
 * text, so test valid() before using Value().
 */
#include "expression/value_edits.h"

#include "expression/expression_eval.h"
#include "expression/number_format.h"
#include "platform/dialog_service.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace zorvo {

using ExpressionEval::EvaluateExpression;
using ExpressionEval::SymbolTable;


// ---- ValueEdit ----

ValueEdit::ValueEdit(QWidget *parent)
    : QLineEdit(parent), m_defines(&ExpressionEval::symbolTable())
{
    connect(this, &QLineEdit::textChanged, this, [this] { onTextChanged(); });
}

void ValueEdit::setDefines(SymbolTable *table)
{
    // A null table selects the shared one, so m_defines is never null. The field does not own the
    // table, which must outlive it.
    m_defines = table ? table : &ExpressionEval::symbolTable();
}

void ValueEdit::setInvalidTextColor(const QColor &color)
{
    m_invalidTextColor = color;
    if (!m_valid)
        applyTextColor(true);
}

long double ValueEdit::readNumber(const QString &text, bool commaAsPoint) const
{
    if (m_simpleValue) {
        QString plain = text;
        if (commaAsPoint) {
            // Only the first comma becomes a point: "1,5" reads as 1.5, while "1,234,5" becomes
            // "1.234,5". Expressions keep their commas.
            const int comma = plain.indexOf(QLatin1Char(','));
            if (comma >= 0)
                plain[comma] = QLatin1Char('.');
        }
        long double value = 0;
        if (!ExpressionEval::readPlainNumber(plain.trimmed().toStdString(), value, true))
            throw std::runtime_error(
                QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
        return value;
    }
    // A scratch copy: definitions made by this text stay in it.
    SymbolTable scratch = *m_defines;
    return EvaluateExpression(text.toStdString(), &scratch, true);
}

void ValueEdit::onTextChanged()
{
    // setText in showText fires textChanged at once; that text is only the rounded picture of the
    // stored value and must not replace it.
    if (m_showing)
        return;
    bool accepted = false;
    try {
        accepted = acceptText(text());
    } catch (const std::exception &) {
        accepted = false;
    }
    // A valid text is reported at every change, an invalid one only when the field turns invalid,
    // so further typing in a bad text emits nothing.
    if (accepted) {
        if (!m_valid)
            applyTextColor(false);
        m_valid = true;
        emit onChangeValue(this);
    } else if (m_valid) {
        applyTextColor(true);
        m_valid = false;
        emit onChangeValue(this);
    }
}

QString ValueEdit::invalidReason() const
{
    if (m_valid)
        return {};
    try {
        // acceptText would store a value; a copy of the reading is enough.
        (void)readNumber(text(), true);
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    }
    return QStringLiteral("Value not in allowed range: [%1]").arg(rangeText());
}

// m_valid is set before the text changes, so slots on textChanged already see a valid field. No
// onChangeValue is emitted from here.
void ValueEdit::showText(const QString &value)
{
    m_showing = true;
    if (!m_valid)
        applyTextColor(false);
    m_valid = true;
    setText(value);
    m_showing = false;
}

// The normal colour comes from the application's palette, since the field's own palette may hold
// the invalid colour at this point.
void ValueEdit::applyTextColor(bool invalid)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Text,
                 invalid ? m_invalidTextColor : QApplication::palette(this).color(QPalette::Text));
    setPalette(pal);
}

// ---- IntegerEdit ----

IntegerEdit::IntegerEdit(QWidget *parent) : ValueEdit(parent)
{
    showValue();
}

void IntegerEdit::setValue(int value)
{
    // The lower bound is applied last, so it wins should the bounds cross.
    if (value > m_max)
        value = m_max;
    if (value < m_min)
        value = m_min;
    m_value = value;
    showValue();
}

void IntegerEdit::setMin(int min)
{
    m_min = min;
    if (m_value < m_min)
        setValue(m_min);
}

void IntegerEdit::setMax(int max)
{
    m_max = max;
    if (m_value > m_max)
        setValue(m_max);
}

void IntegerEdit::showValue()
{
    showText(QString::number(m_value));
}

bool IntegerEdit::acceptText(const QString &text)
{
    const long double v = readNumber(text, false);
    // Written as a negated "less than" so that NaN, for which the comparison is false, is refused
    // along with infinities. The extra half leaves room for values that round to an int limit.
    if (!(std::fabs(v) < 2147483648.5L))
        return false;
    const long double n = std::nearbyintl(v);
    // A value within 0.0001 of a whole number counts as that number: 2.00005 gives 2, 2.4 is
    // refused. The bounds are tested before the cast, which is undefined for a number outside int.
    if (std::fabs(v - n) > 0.0001L || n < m_min || n > m_max)
        return false;
    m_value = static_cast<int>(n);
    return true;
}

QString IntegerEdit::rangeText() const
{
    return QStringLiteral("%1 - %2").arg(m_min).arg(m_max);
}

// ---- FloatEdit ----

FloatEdit::FloatEdit(QWidget *parent) : ValueEdit(parent)
{
    showValue();
}

QString FloatEdit::Format(long double value) const
{
    return QString::fromStdString(NumberFormat::FormatFloat(m_formatString.toStdString(), value));
}

void FloatEdit::setFormatString(const QString &format)
{
    m_formatString = format;
    if (valid())
        showValue();
}

void FloatEdit::setValue(long double value)
{
    // Setting the value already held leaves the text alone, so a typed "2*pi" is not replaced by
    // "6.28". An invalid text is replaced even when the value is equal.
    if (value == m_value && valid())
        return;
    // NaN would pass both range tests below unnoticed, so it becomes the upper bound first.
    if (std::isnan(value))
        value = m_max;
    if (value > m_max)
        value = m_max;
    if (value < m_min)
        value = m_min;
    m_value = value;
    showValue();
}

void FloatEdit::setMin(long double min)
{
    m_min = min;
    if (m_value < m_min)
        setValue(m_min);
}

void FloatEdit::setMax(long double max)
{
    m_max = max;
    if (m_value > m_max)
        setValue(m_max);
}

void FloatEdit::showValue()
{
    showText(Format(m_value));
}

bool FloatEdit::acceptText(const QString &text)
{
    const long double v = readNumber(text, true);
    if (!(m_min <= v && v <= m_max))
        return false;
    m_value = v;
    return true;
}

QString FloatEdit::rangeText() const
{
    return Format(m_min) + QStringLiteral(" - ") + Format(m_max);
}

// ---- input dialog ----

bool inputFloatDialog(const QString &caption, const QString &prompt, long double &value,
                      long double min, long double max, int width, QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint);

    // Dialog units of the dialog's font: a quarter of the mean letter width
    // across, an eighth of the letter height down.
    const QFontMetrics fm(dialog.font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int unitX = fm.horizontalAdvance(letters) / 52;
    const int unitY = fm.height();
    // Adding half the divisor rounds to the nearest pixel: with unitX 7, 50 units are (350 + 2) /
    // 4 = 88 pixels.
    auto hu = [unitX](int x) { return (x * unitX + 2) / 4; };
    auto vu = [unitY](int y) { return (y * unitY + 4) / 8; };

    const int clientWidth = hu(width);
    auto *label = new QLabel(prompt, &dialog);
    label->move(hu(8), vu(8));
    label->adjustSize();

    auto *edit = new FloatEdit(&dialog);
    // Move the bound that keeps the field's current value inside first.
    if (min > edit->Max()) {
        edit->setMax(max);
        edit->setMin(min);
    } else {
        edit->setMin(min);
        edit->setMax(max);
    }
    edit->setValue(value);
    const int left = label->x();
    edit->setGeometry(left, label->geometry().bottom() + 1 + vu(3), clientWidth - 2 * left,
                      edit->sizeHint().height());
    edit->selectAll();
    edit->setFocus();

    const int buttonWidth = hu(50);
    const int buttonHeight = vu(14);
    const int buttonTop = edit->geometry().bottom() + 1 + vu(9);
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    ok->setGeometry(clientWidth / 2 - hu(2) - buttonWidth, buttonTop, buttonWidth, buttonHeight);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setGeometry(clientWidth / 2 + hu(2), buttonTop, buttonWidth, buttonHeight);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

    dialog.setFixedSize(clientWidth, buttonTop + buttonHeight + vu(8));
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        dialog.move(area.center() - dialog.rect().center());
    }

    // Accepting closes the dialog; after the message, exec() opens it again with the text as
    // typed. value is written only for a confirmed valid number, so cancelling leaves the caller's
    // number as it was.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return false;
        if (edit->valid()) {
            value = edit->Value();
            return true;
        }
        DialogService::messageDlg(edit->invalidReason(), DlgType::Error, mbOK, &dialog);
    }
}

} // namespace zorvo
