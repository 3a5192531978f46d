// TMR0 settings from a crystal frequency and a period, stepper-motor library
// calls with 32-bit step counts and their acceleration tables, and the I2C
// device-selection procedure collected from def_i2c calls.
#include "jal/macros/macro_generators.h"

#include <algorithm>
#include <cmath>

namespace zorvo {

using macrogen::needArgs;
using macrogen::roundEven;

namespace {

const QString Tab = QStringLiteral("\t");

QString num(qint64 v)
{
    return QString::number(v);
}

// Serves both step macros, since it writes the call under the name it was called by. The count
// goes out as four bytes, lowest first: 1000 is 0x3E8 and gives 0xE8, 0x03, 0x00, 0x00.
void stepperCall(MacroCall &c)
{
    needArgs(c, 2);
    bool ok = false;
    // The cast keeps the bit pattern of a negative count, so -1 becomes four times 0xFF.
    const quint32 count = quint32(macroStrToInt(c.args[1], ok));
    if (!ok)
        throw MacroError("step count is not an integer");
    QString line = "      " + c.name + " (" + c.args[0];
    for (int i = 0; i < 4; ++i)
        line += ", 0x" + macrogen::hex2((count >> (8 * i)) & 0xFF);
    c.add(line + ")");
}

// The fallback covers unreadable text only; a NaN that was read passes through, so callers test
// for it themselves.
double floatOr(const QString &text, double fallback)
{
    bool ok = false;
    const double v = macroStrToFloat(text, ok);
    return ok ? v : fallback;
}

} // namespace

void registerTimerMacros(MacroRegistry &r)
{
    r.add("tmr0", [](MacroCall &c) {
        needArgs(c, 2);
        c.add("  -- intialize TMR0, including prescaler");
        c.add("  -- XTAL = " + c.args[0] + " MHz,  period = " + c.args[1] + " usec");
        c.add("  T0CS = false                                 -- set TMR0 to main oscillator");
        bool ok1 = false, ok2 = false;
        const double xtal = macroStrToFloat(c.args[0], ok1);
        const double period = macroStrToFloat(c.args[1], ok2);
        // Unusable numbers end the call with just the comment lines and the clock selection
        // written, before the logarithm could meet zero or a negative value.
        if (!ok1 || !ok2 || xtal <= 0 || period <= 0)
            return;
        // A PIC runs one instruction cycle per four clocks, so f is cycles per microsecond and t
        // is cycles per period. With 20 MHz and 1000 usec, f is 5 and t is 5000.
        const double f = xtal / 4;
        const double t = period * f;
        // The exponent is judged as a double: huge or tiny arguments give an
        // infinite one, which no int can hold.
        const double exponent = std::ceil(std::log2(period / 256 * f));
        // e is the smallest power of two that brings the count down to 256 or less: 5000 / 256 is
        // 19.5, which gives e = 5. The clamp limits lie one step outside the usable range, so
        // values beyond it still reach the error branches; NaN is treated as too long.
        const int e = std::isnan(exponent) ? 9 : int(std::clamp(exponent, -8.0, 9.0));
        // A period of one instruction cycle or less gives -8 here; more than one and up to two
        // gives -7 and is accepted.
        if (e < -7) {
            c.add("  pragma error  ;timer period too short for TMR0");
        } else if (e <= 0) {
            // Up to 256 cycles fit the eight-bit timer without a prescaler. The preset is the
            // negated count because the timer counts up to its overflow.
            c.add("  PSA = true                                   -- disable prescaler for TMR0");
            c.add("var volatile byte _tmr0_preset = -" + num(roundEven(t)));
        } else if (e <= 8) {
            c.add("  PSA = false                                  -- enable prescaler for TMR0");
            // The mask clears the three prescaler bits, which then take e - 1. For e = 5 that is
            // 4, meaning 1:32, and the preset becomes -156 from 5000 / 32.
            c.add("  OPTION_REG = ( OPTION_REG & 0xF8 ) | 0x0" + num(e - 1) + "    -- set prescaler to " + num(e - 1) +
                  " = 1:" + num(qint64(1) << e));
            c.add("var volatile byte _tmr0_preset = -" + num(roundEven(f * (period / std::ldexp(1.0, e)))));
        } else {
            c.add("  pragma error  ;timer period too long for TMR0");
        }
    });
    r.add("stepper_do_steps", stepperCall);
    r.add("stepper_run_into", stepperCall);
    r.add("stepper_acceleration", [](MacroCall &c) {
        needArgs(c, 2);
        const QString name = c.args[0];
        const double resolution = floatOr(c.args[1], 10);
        // Clamped before rounding, so that no huge value meets an integer.
        int res = std::isnan(resolution) ? 10 : int(roundEven(std::clamp(resolution, 0.0, 11.0)));
        // The clamp limits 0 and 11 lie just outside the valid range, so a wrong resolution is
        // still noticed here: 50 arrives as 11, is reported and continues as 10.
        if (res < 1 || res > 10) {
            res = res < 1 ? 1 : 10;
            c.add("pragma error -- resolution must be [1 .. 10 ] * 100 usec");
        }
        // At 20 MHz with prescaler 128 the timer ticks every 25.6 usec. Resolution 10 means 1000
        // usec, or 39 ticks, the same as the declared default.
        c.output << "var volatile byte _tmr0_preset               = -39    ;1 msec default"
                 << "var volatile byte _stepper_max_speed_index   = 0      ;" << ""
                 << "_tmr0_preset = -" + num(roundEven(res * 100 / 25.6)) + Tab + ";@ Xtal=20 MHz, prescaler=128" << "";
        QList<qint64> entries;
        if (c.args.size() >= 3) {
            const double v = floatOr(c.args[2], 250);
            // Written as a negation so that NaN is refused along with zero and negative speeds.
            if (!(v > 0))
                throw MacroError("top speed must be above 0");
            // Timer interrupts per motor step at top speed: resolution 10 gives 1000 interrupts a
            // second, so 250 steps a second need 4.
            const double interrupts = 10000.0 / res / v;
            // Beyond this many timer interrupts per step every speed rounds
            // to 0 steps per second: no table can be built.
            if (!(interrupts < 1e7)) {
                c.add("pragma error -- top speed too low for an acceleration table");
                return;
            }
            // At least one interrupt per step, because a top speed above the interrupt rate would
            // round to 0 and the next line divides by d.
            const qint64 d = std::max<qint64>(1, roundEven(interrupts));
            const qint64 hi = roundEven(1 / (d * res * 0.0001));
            // hi and lo are the speeds for d and d + 1 interrupts per step, and their difference
            // is the speed increment of the table. For d = 4 and resolution 10 they are 250 and
            // 200.
            const qint64 lo = roundEven(1 / ((d + 1) * res * 0.0001));
            if (hi == lo) {
                // The table would need a division by zero: no speed steps.
                c.add("pragma error -- top speed too low for an acceleration table");
                return;
            }
            // w starts at what remains of hi after whole increments, so that the climb ends
            // exactly on hi. With 250 and 50 the remainder is 0, and w starts one increment
            // higher, at 50.
            const qint64 m = qint64(std::floor(double(hi) / double(hi - lo)));
            qint64 w = hi - (hi - lo) * m;
            if (w == 0)
                w = hi - (m - 1) * (hi - lo);
            bool tooLong = false;
            for (qint64 i = 0; i <= m; ++i) {
                // Speeds of 10 or less are left out, as is a last step beyond hi. The example
                // visits 50, 100, 150, 200 and 250 and stores 20, 10, 7, 5 and 4 interrupts per
                // step.
                if (w > 10 && w <= hi) {
                    if (entries.size() < 100)
                        entries << roundEven(10000.0 / res / double(w));
                    else
                        tooLong = true;
                }
                w += hi - lo;
            }
            if (tooLong)
                c.add("pragma error -- acceleration table longer than 100 entries");
            const QString text = "const byte _" + name + "[] = {" + macrogen::joinTable(entries) + "}";
            c.run.tableText = text;
            c.run.tableLength = int(entries.size());
            // The maximum speed index is the last valid table index, 4 for five entries.
            c.output << text << "" << "procedure " + name + " (  byte in  out indx, byte out x ) is"
                     << "  x = _" + name + "[indx]" << "end procedure" << ""
                     << "_stepper_max_speed_index = " + num(entries.size() - 1) + Tab + ";length of acceleration table"
                     << "";
        }
        if (c.args.size() >= 4) {
            double a = floatOr(c.args[3], 10);
            a = std::isnan(a) ? 10.0 : std::clamp(a, 1.0, 100.0);
            // The division below uses the number of entries minus one, so a single entry, or no
            // table at all, cannot be handled.
            if (entries.size() < 2) {
                c.add("pragma error -- acceleration table needs at least two entries");
            } else {
                // Each speed gets the same share q, and dividing it by the interrupts per step
                // gives a larger value for a faster entry. With a = 10 and the five entries above,
                // q is 250 and the values are 12, 25, 36, 50 and 62.
                const qint64 q = roundEven(a * 100 / double(entries.size() - 1));
                QList<qint64> values;
                for (qint64 e : entries)
                    values << roundEven(double(q) / double(e));
                c.add("const byte _" + name + "N[] = {" + macrogen::joinTable(values) + "}");
            }
        }
        c.output << "" << "procedure " + name + "N (  byte in  out indx, byte out x ) is"
                 << "  x = _" + name + "N[indx]" << "end procedure";
    });

    r.add("def_i2c_begin", [](MacroCall &c) {
        MacroRun &run = c.run;
        // Nothing is output yet: the list grows in the run state with each def_i2c call and is
        // written by def_i2c_end. A new begin starts again with an empty device list.
        run.i2cStarted = true;
        run.i2cDeviceCount = 0;
        run.i2cList = QStringList{
            "",
            "var byte _I2C_slave_address    -- Holds the i2c control byte for current chip",
            "var byte _I2C_bus_speed        -- Holds the i2c bus speed for current chip",
            "var byte _I2C_address_bytes    -- Holds the # of address bytes required by current chip",
            "var byte I2C_device       = -1 -- Holds the unique device number of current chip",
            "var byte _I2C_last_device = 0  -- Holds the device number of the previous chip",
            "",
            "procedure _pre_init ( byte in device) is",
            "  if device != _I2C_last_device then    -- if device has changed, update settings",
            "    if _I2C_last_device == 0 then    -- only needs to be done once",
            "      sspcon = 0b0010_1000      -- set up 16f87x as master device",
            "      bank_1",
            "      sspcon2 = 0b0010_0000    -- sets default acknowledge bit value",
            "      bank_0",
            "    end if",
            ""};
    });
    r.add("def_i2c", [](MacroCall &c) {
        MacroRun &run = c.run;
        if (!run.i2cStarted)
            return;
        if (c.args.size() < 2) {
            // The error goes into the list rather than the call's own output, so it shows up
            // inside the generated procedure. Returning here leaves the device count unchanged.
            run.i2cList << "pragma error -- missing arguments:" << "    example:  <mac>  def_I2C 24LC64, $A0, 2, 1000";
            return;
        }
        bool ok = false;
        int address = macroStrToInt(c.args[1], ok);
        if (!ok)
            address = 0;
        // A missing byte count means 2, while an unreadable one becomes 0. The speed is 100 in
        // both cases.
        int bytes = 2;
        if (c.args.size() >= 3) {
            bytes = macroStrToInt(c.args[2], ok);
            if (!ok)
                bytes = 0;
        }
        int speed = 100;
        if (c.args.size() >= 4) {
            speed = macroStrToInt(c.args[3], ok);
            if (!ok)
                speed = 100;
        }
        // Numbers start at 1 because the generated code uses 0 in _I2C_last_device for no device
        // yet.
        const int n = ++run.i2cDeviceCount;
        // Inserting at n - 1 keeps the constants at the top in device order, ahead of the
        // procedure that uses them, while the matching if blocks are appended at its end.
        run.i2cList.insert(n - 1, "const byte " + c.args[0] + "= " + num(n) +
                                      "  -- Each individual i2c chip needs is own name and");
        run.i2cList << "    if device == " + c.args[0] + " then    -- device name"
                    << "      _I2C_bus_speed = " + num(speed / 100) + "              -- device bus speed: 1=>100KHz, 4=>400KHz"
                    << "      _I2C_slave_address = 0x" + macrogen::hex2(quint32(address)) + "    -- device control byte"
                    << "      _I2C_address_bytes = " + num(bytes) + "        -- number of address bytes required"
                    << "    end if" << "";
    });
    r.add("def_i2c_end", [](MacroCall &c) {
        if (!c.run.i2cStarted)
            return;
        // Closes the device comparison and the procedure that def_i2c_begin opened; the library
        // include comes after all the declarations.
        c.output << c.run.i2cList << "  end if" << "end procedure" << "" << "include i2c_lib_qn" << "";
    });
}

} // namespace zorvo
