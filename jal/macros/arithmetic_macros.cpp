// Multi-byte arithmetic: numbers of N bytes (num1..numN, least significant
// first) handled through the byteN_* routines of an outside library that works
// on Y1..YN / X1..XN with the flag Z1.
#include "jal/macros/macro_generators.h"

namespace zorvo {

namespace {

// Byte i (1-based) of an operand: a constant's byte as "0xHH", or the name of
// an N-byte number followed by the digit i.
QString operandByte(const QString &operand, int i)
{
    // Tells constants from names by trying to read a number. For 1000, byte 1 is 0xE8 and byte 2
    // is 0x03; for a name such as cnt the results are cnt1 and cnt2.
    bool ok = false;
    const int value = macroStrToInt(operand, ok);
    if (!ok)
        return operand + QString::number(i);
    // Unsigned, so a negative constant is split by its two's complement bits and zeros come in
    // from the left. i must stay within 1 to 4, since a shift by 32 or more is undefined.
    const quint32 bits = quint32(value) >> (8 * (i - 1));
    return "0x" + macrogen::hex2(bits & 0xFF);
}

using macrogen::needArgs;

// Writes one assignment per byte to fill Y or X before a library call; the operand may be a
// constant or a name.
void load(MacroCall &c, int n, const QString &reg, const QString &operand)
{
    for (int i = 1; i <= n; ++i)
        c.add("      " + reg + QString::number(i) + " = " + operandByte(operand, i));
}

void copyBack(MacroCall &c, int n, const QString &target)
{
    for (int i = 1; i <= n; ++i)
        c.add("      " + target + QString::number(i) + " = Y" + QString::number(i));
}

// Loads the second argument into Y and the third into X, calls the routine and copies Y to the
// first. For n = 2, add and the arguments r, a, 5 the lines are Y1 = a1, Y2 = a2, X1 = 0x05, X2 =
// 0x00, byte2_add, r1 = Y1, r2 = Y2. With messageWhenShort a short call writes an error line
// instead; without it the count is left to needArgs.
void binary(MacroCall &c, int n, const QString &op, bool messageWhenShort)
{
    if (c.args.size() < 3) {
        if (messageWhenShort) {
            c.add(QStringLiteral("Pragma error in not enough parameters"));
            return;
        }
        needArgs(c, 3);
    }
    load(c, n, "Y", c.args[1]);
    load(c, n, "X", c.args[2]);
    c.add(QStringLiteral("      byte%1_%2").arg(n).arg(op));
    copyBack(c, n, c.args[0]);
}

} // namespace

void registerArithmeticMacros(MacroRegistry &r)
{
    for (int n = 2; n <= 4; ++n) {
        r.add(QStringLiteral("byte%1_declare").arg(n), [n](MacroCall &c) {
            needArgs(c, 1);
            QStringList names;
            for (int i = 1; i <= n; ++i)
                names << c.args[0] + QString::number(i);
            c.add("    var byte " + names.join(','));
        });
        // Goes byte by byte from source to target without Y and X, so no library routine is
        // called.
        r.add(QStringLiteral("byte%1_assign").arg(n), [n](MacroCall &c) {
            needArgs(c, 2);
            for (int i = 1; i <= n; ++i)
                c.add("    " + c.args[0] + QString::number(i) + " = " + operandByte(c.args[1], i));
        });
        r.add(QStringLiteral("byte%1_add").arg(n), [n](MacroCall &c) { binary(c, n, "add", true); });
        r.add(QStringLiteral("byte%1_sub").arg(n), [n](MacroCall &c) { binary(c, n, "sub", true); });
        r.add(QStringLiteral("byte%1_cmp").arg(n), [n](MacroCall &c) {
            needArgs(c, 3);
            load(c, n, "Y", c.args[1]);
            load(c, n, "X", c.args[2]);
            c.add(QStringLiteral("      byte%1_cmp").arg(n));
            c.add("      " + c.args[0] + " = Z1 == 0");
        });
        r.add(QStringLiteral("byte%1_inc").arg(n), [n](MacroCall &c) {
            needArgs(c, 1);
            // The argument is both source and target, so it is pasted as a name and does not go
            // through operandByte.
            for (int i = 1; i <= n; ++i)
                c.add("      Y" + QString::number(i) + " = " + c.args[0] + QString::number(i));
            c.add(QStringLiteral("      byte%1_inc").arg(n));
            copyBack(c, n, c.args[0]);
        });
    }
    r.add("byte3_mul", [](MacroCall &c) { binary(c, 3, "mul", false); });
    r.add("byte3_dec", [](MacroCall &c) {
        needArgs(c, 1);
        for (int i = 1; i <= 3; ++i)
            c.add("      Y" + QString::number(i) + " = " + c.args[0] + QString::number(i));
        c.add("      byte3_dec");
        copyBack(c, 3, c.args[0]);
    });
    struct Shift { const char *name, *routine, *rotate; };
    for (Shift s : {Shift{"byte3_shl", "_srl (", ", false)"}, Shift{"byte3_rol", "_srl (", ", true)"},
                    Shift{"byte3_shr", "_srr (", ", false)"}, Shift{"byte3_ror", "_srr (", ", true)"}}) {
        // shl and rol call _srl, shr and ror call _srr; the flag is true for the two rotates.
        // byte3_shl with x and 3 emits "byte3_srl (3, false)" between the copies to and from Y.
        // The count is pasted as written.
        r.add(s.name, [s](MacroCall &c) {
            needArgs(c, 2);
            for (int i = 1; i <= 3; ++i)
                c.add("      Y" + QString::number(i) + " = " + c.args[0] + QString::number(i));
            c.add(QStringLiteral("      byte3") + s.routine + c.args[1] + s.rotate);
            copyBack(c, 3, c.args[0]);
        });
    }
    r.add("byte3_log", [](MacroCall &c) {
        needArgs(c, 2);
        load(c, 3, "X", c.args[1]);
        c.add("      byte3_log");
        copyBack(c, 3, c.args[0]);
    });
    // Scale macros take a factor and a bit count but generate no code.
    for (const char *name : {"byte2_scalex", "byte3_scalex", "byte2_scalex_addonly", "byte3_scalex_addonly"})
        r.add(name, [](MacroCall &) {});
}

} // namespace zorvo
