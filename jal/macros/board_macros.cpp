// Pins of add-on hardware on the numbered KVB board connectors, the 8-LED
// Dwarf board on a PIC port, and single I/O pins. Connector texts are pasted
// in front of the board library's pin suffixes exactly as the user wrote them.
#include "jal/macros/macro_generators.h"

namespace zorvo {

namespace {

// M1 reports too few arguments, M2 text that does not have the expected connector form, M3 a
// connector number that is not accepted.
const QString M1 = QStringLiteral("pragma error -- missing arguments: Name = Connector ");
const QString M2 = QStringLiteral("pragma error -- You must specify a KVB Connector");
const QString M3 = QStringLiteral("pragma error -- Connector number out of range");

QString example(const QString &text)
{
    return "    example:  <mac>  " + text;
}

// Raised inside a check after its message lines have been written: the call
// ends with what it has output so far.
struct CheckFailed {};

// Never returns: the lines go into the output first, then the exception unwinds the macro body, so
// code after a check can rely on it without testing a result. Call it only below board(), where
// CheckFailed is caught.
void fail(MacroCall &c, const QStringList &lines)
{
    c.output << lines;
    throw CheckFailed{};
}

// The fallback decides what unreadable text means: the connector checks pass -1, which then fails
// their range test, while the LCD macro passes its default size.
int toInt(const QString &text, int fallback)
{
    bool ok = false;
    const int v = macroStrToInt(text, ok);
    return ok ? v : fallback;
}

// Has to run before a macro indexes c.args. Extra arguments pass, which leaves room for optional
// ones such as the LCD size.
void checkCount(MacroCall &c, int n, const QString &ex)
{
    if (c.args.size() < n)
        fail(c, {M1, example(ex)});
}

void checkJ(MacroCall &c, const QString &conn, const QString &ex)
{
    if (!conn.startsWith('J') && !conn.startsWith('j'))
        fail(c, {M2, example(ex)});
}

// Plain connector "J<n>", n in 1..12.
int plainConnector(MacroCall &c, const QString &conn, const QString &ex)
{
    checkJ(c, conn, ex);
    // J12 gives 12 and J13 ends in M3, as does text that is no number. The result serves for
    // checks and ADC channels; pin names are built from the connector text itself.
    const int n = toInt(conn.mid(1, 100), -1);
    if (n < 1 || n > 12)
        fail(c, {M3});
    return n;
}

// Side connector "J<n>L" / "J<n>R"; returns n, sets the side letter.
int sideConnector(MacroCall &c, const QString &conn, const QString &exM1, const QString &exM2, QChar &side)
{
    checkJ(c, conn, exM2);
    // J3L leaves 3L, so the side is L and the number 3. J3 leaves a single character and gets M2;
    // J13L passes the side test but gets M3. The size test also covers the null character taken
    // from an empty remainder.
    const QString rest = conn.mid(1);
    const QChar last = rest.isEmpty() ? QChar() : rest.back();
    if (rest.size() < 2 || QString("LRlr").indexOf(last) < 0)
        fail(c, {M2, example(exM2)});
    const int n = toInt(rest.left(rest.size() - 1), -1);
    if (n < 1 || n > 12)
        fail(c, {M3});
    // Upper case lets callers compare with 'L' and 'R' alone, even for j3l.
    side = last.toUpper();
    Q_UNUSED(exM1);
    return n;
}

// ADC channels of a plain connector, or 0 and 0 with the error line.
std::pair<int, int> adcChannels(MacroCall &c, int connector)
{
    // The default case writes its line but does not throw, so the caller carries on and uses 0 for
    // both channels.
    switch (connector) {
    case 1: return {0, 1};
    case 3: return {2, 3};
    case 9: return {4, 5};
    case 11: return {6, 7};
    default:
        c.add("pragma error -- Only Connector J1 is supported for joystick");
        return {0, 0};
    }
}

// The suffixes must come in the order pin 2, pin 3, direction of 2, direction of 3, and each ends
// in " is " because the connector text is joined straight on. GP and J3L give "var volatile bit
// GP_clock_pin is J3L2" as the first line. The include follows the aliases, so they are declared
// before the library text.
void sideSensor(MacroCall &c, const QString &name, const QString &conn, const QStringList &suffixes,
                const QString &library)
{
    c.add("var volatile bit " + name + suffixes[0] + conn + "2");
    c.add("var volatile bit " + name + suffixes[1] + conn + "3");
    c.add("var volatile bit " + name + suffixes[2] + conn + "2_direction");
    c.add("var volatile bit " + name + suffixes[3] + conn + "3_direction");
    c.add("include " + library);
}

// Runs a board macro; a failed connector check ends the call with the lines
// written so far.
MacroGenerator board(std::function<void(MacroCall &)> body)
{
    // A failed check ends just this one macro call; exceptions of other types pass through.
    return [body](MacroCall &c) {
        try {
            body(c);
        } catch (const CheckFailed &) {
        }
    };
}

// One connector serves two motors: the first name gets the L pins and the second the R pins, with
// pin 1 as potmeter input and pins 2 and 3 as H-bridge outputs. "motorA, motorB = J3" puts
// motorA_potm_pin on J3L1 and motorB_potm_pin on J3R1.
void motorL293(MacroCall &c, const QString &exampleText)
{
    checkCount(c, 3, exampleText);
    const QString a = c.args[0], b = c.args[1], C = c.args[2];
    const int n = plainConnector(c, C, exampleText);
    c.add("var volatile bit " + a + "_potm_pin is " + C + "L1");
    c.add("var volatile bit " + a + "_Hbridge_1 is " + C + "L2");
    c.add("var volatile bit " + a + "_Hbridge_2 is " + C + "L3");
    c.add("var volatile bit " + b + "_potm_pin is " + C + "R1");
    c.add("var volatile bit " + b + "_Hbridge_1 is " + C + "R2");
    c.add("var volatile bit " + b + "_Hbridge_2 is " + C + "R3");
    c.output << C + "L1_direction = input" << C + "L2_direction = output" << C + "L3_direction = output"
             << C + "R1_direction = input" << C + "R2_direction = output" << C + "R3_direction = output" << "";
    // The numbers go into the constants and also straight into the functions, so both must come
    // from this one lookup.
    const auto [ch1, ch2] = adcChannels(c, n);
    c.output << "-- Define the ADC-channels for the potmeters"
             << "const byte " + a + "_Pot_ADCchan = " + QString::number(ch1)
             << "const byte " + b + "_Pot_ADCchan = " + QString::number(ch2) << ""
             << "-- Define functions for raw potmeter values" << "function " + a + "_potm return byte is"
             << "  return PIC_ADC_low_res(" + QString::number(ch1) + ")" << "end function"
             << "function " + b + "_potm return byte is" << "  return PIC_ADC_low_res(" + QString::number(ch2) + ")"
             << "end function";
}

} // namespace

void registerBoardMacros(MacroRegistry &r)
{
    r.add("kvb_led6", board([](MacroCall &c) {
        const QString ex = "KVB_LED6  my_led_name = J3";
        checkCount(c, 2, ex);
        const QString name = c.args[0], C = c.args[1];
        plainConnector(c, C, ex);
        const QStringList pins = {"L1", "L2", "L3", "R1", "R2", "R3"};
        // The order of pins sets the LED numbers: L1 to L3 are 1 to 3 and R1 to R3 are 4 to 6, so
        // LED 4 on J3 is J3R1.
        for (int k = 0; k < 6; ++k)
            c.add("var volatile bit " + name + QString::number(k + 1) + " is " + C + pins[k]);
        for (const QString &pin : pins)
            c.add(C + pin + "_direction = output");
    }));
    r.add("kvb_motor_l293", board([](MacroCall &c) { motorL293(c, "KVB_MOTOR_L293  motorA, motorB = J3"); }));
    // Shares motorL293, so a change to its pin layout reaches both macros.
    r.add("kvb_motor_dual_l272", board([](MacroCall &c) { motorL293(c, "KVB_MOTOR_L293  motorA, motorB = J3"); }));
    r.add("kvb_motor_l272", board([](MacroCall &c) {
        checkCount(c, 2, "KVB_MOTOR_L272  my_motor = J3L");
        const QString name = c.args[0], C = c.args[1];
        QChar side;
        // Called for its checks; the side letter is already in the connector text, so adding "1"
        // to J3L names pin J3L1.
        sideConnector(c, C, "KVB_MOTOR_L272  my_motor = J3L", "KVB_MOTOR_L272  my_led_name = J3L", side);
        c.output << "var volatile bit " + name + "_potm is " + C + "1"
                 << "var volatile bit " + name + "_Hbridge_1 is " + C + "2"
                 << "var volatile bit " + name + "_Hbridge_2 is " + C + "3" << C + "1_direction = input"
                 << C + "2_direction = output" << C + "3_direction = output";
    }));
    r.add("kvb_sharp_gp2d02", board([](MacroCall &c) {
        const QString ex = "KVB_SHARP_GP2D02  GP = J3L";
        checkCount(c, 2, ex);
        QChar side;
        sideConnector(c, c.args[1], ex, ex, side);
        sideSensor(c, c.args[0], c.args[1], {"_clock_pin is ", "_data_pin is ", "_clock_direction is ", "_data_direction is "},
                   "Sharp_GP_lib");
    }));
    r.add("kvb_us_ranger", board([](MacroCall &c) {
        const QString ex = "KVB_US_RANGER  US = J3L";
        checkCount(c, 2, ex);
        QChar side;
        sideConnector(c, c.args[1], ex, ex, side);
        sideSensor(c, c.args[0], c.args[1],
                   {"_transmit_pin is ", "_receive_pin is ", "_transmit_direction is ", "_receive_direction is "},
                   "US_ranger_lib");
    }));
    r.add("kvb_ps2_keyboard", board([](MacroCall &c) {
        const QString ex = "KVB_PS2_KEYBOARD  my_KB = J1L";
        checkCount(c, 2, ex);
        const QString C = c.args[1];
        QChar side;
        // The declared names are fixed and not built from the first argument, so a second call in
        // one program would declare them again.
        if (sideConnector(c, C, ex, ex, side) != 1)
            fail(c, {M3, "-- At the moment only J1L is upported, because software needs interrupt on edge"});
        c.output << "var volatile bit PS2_clock_pin is " + C + "2" << "var volatile bit PS2_data_pin is " + C + "3"
                 << C + "2_direction = input" << C + "3_direction = input" << "include PS2_lib";
    }));
    r.add("kvb_ir_remote", board([](MacroCall &c) {
        const QString ex = "KVB_IR_REMOTE  my_Remote = J2R, SONY";
        checkCount(c, 3, ex);
        const QString C = c.args[1];
        QChar side;
        const int n = sideConnector(c, C, ex, ex, side);
        if (!((side == 'R' && (n == 2 || n == 3)) || (side == 'L' && (n == 3 || n == 4))))
            fail(c, {"pragma error -- You must specify a KVB Connector: J2R,J3L,J3R,J4L", example(ex)});
        // The third argument becomes part of a constant name: sony gives IR_SONY. The transmit pin
        // is set low before it becomes an output, so it does not start by driving high.
        c.output << "include IR_remote_lib_defs" << "const IR_remote = IR_" + c.args[2].toUpper()
                 << "var volatile bit IR_receiver_pin is " + C + "2" << C + "2_direction = input"
                 << "var volatile bit IR_transmit_pin is " + C + "3" << C + "3 = low" << C + "3_direction = output"
                 << "include IR_remote_lib";
    }));
    r.add("kvb_lcd", board([](MacroCall &c) {
        const QString ex = "KVB_LCD  my_LCD = J3";
        checkCount(c, 2, ex);
        const QString C = c.args[1];
        plainConnector(c, C, ex);
        // b6 is on R3 and b7 on R2, so the data lines do not simply follow the pin numbers. The
        // trailing underscore keeps the variable apart from Qt's signals macro.
        const QList<QPair<QString, QString>> signals_ = {{"Enable", "L1"}, {"DataCmd", "R1"}, {"b4", "L2"},
                                                         {"b5", "L3"},     {"b6", "R3"},      {"b7", "R2"}};
        for (const auto &[signal, pin] : signals_) {
            c.add("var volatile bit HD44780_" + signal + "_pin is " + C + pin);
            c.add("var volatile bit HD44780_" + signal + "_direction is " + C + pin + "_direction");
        }
        // Optional third and fourth arguments: "my_LCD = J3, 4, 20" gives 4 lines of 20
        // characters. A missing or unreadable value becomes 2 lines or 16 characters.
        const int lines = c.args.size() >= 3 ? toInt(c.args[2], 2) : 2;
        const int chars = c.args.size() >= 4 ? toInt(c.args[3], 16) : 16;
        c.output << "const HD44780_multiplexed_output = false"
                 << "const LCD_number_of_display_lines      = " + QString::number(lines)
                 << "const LCD_number_of_display_characters = " + QString::number(chars) << "include HD44780_4_defs";
    }));
    r.add("kvb_joystick", board([](MacroCall &c) {
        const QString ex = "KVB_JoyStick  my_JoyStick = J3";
        checkCount(c, 2, ex);
        const QString n = c.args[0], C = c.args[1];
        const int conn = plainConnector(c, C, ex);
        c.add("-- define all IO-pins");
        // LEDs and switches share pins: LED1 and SWITCH1 are both L2. That is why the switch
        // function further down turns each pin to input for its reading.
        const QList<QPair<QString, QString>> io = {{"_LED1 is ", "L2"},    {"_LED2 is ", "L3"},    {"_LED3 is ", "R2"},
                                                   {"_LED4 is ", "R3"},    {"_SWITCH1 is ", "L2"}, {"_SWITCH2 is ", "L3"},
                                                   {"_SWITCH3 is ", "R2"}, {"_SWITCH4 is ", "R3"}};
        for (const auto &[what, pin] : io)
            c.add("var volatile bit " + n + what + C + pin);
        c.output << "" << "-- define storage for potmeter NULL position" << "var volatile byte " + n + "_POTX_NULL"
                 << "var volatile byte " + n + "_POTY_NULL" << "" << "-- Define Debounced Switches"
                 << "var byte " + n + "_Switches_Shadow = 0xFF";
        // One shadow byte holds both sets of switch bits: _S1 to _S4 in bits 4 to 7 and their _raw
        // partners in bits 0 to 3.
        for (int k = 1; k <= 4; ++k)
            c.add("var bit " + n + "_S" + QString::number(k) + " at " + n + "_Switches_Shadow : " + QString::number(k + 3));
        c.output << "" << "-- Define RAW Switches";
        for (int k = 1; k <= 4; ++k)
            c.add("var bit " + n + "_S" + QString::number(k) + "_raw at " + n + "_Switches_Shadow : " +
                  QString::number(k - 1));
        c.output << "" << "-- all LED/Switch pins are set to outputs" << "-- so the LEDs can be controled"
                 << C + "L2_direction = output" << C + "L3_direction = output" << C + "R2_direction = output"
                 << C + "R3_direction = output" << "-- all LEDs are set off (IO-pin made high" << C + "L2 = high"
                 << C + "L3 = high" << C + "R2 = high" << C + "R3 = high" << "";
        const auto [ch1, ch2] = adcChannels(c, conn);
        // The NULL lines come after JoyStick_X and JoyStick_Y because they call them. They are
        // plain statements, so the stick position at the moment the program reaches them is what
        // gets stored.
        c.output << "-- Define the ADC-channels for the potmeters" << "const byte " + n + "_POTX = " + QString::number(ch1)
                 << "const byte " + n + "_POTY = " + QString::number(ch2) << ""
                 << "-- Define functions for raw potmeter values" << "function JoyStick_X return byte is"
                 << "  return PIC_ADC_low_res(" + QString::number(ch1) + ")" << "end function"
                 << "function JoyStick_Y return byte is" << "  return PIC_ADC_low_res(" + QString::number(ch2) + ")"
                 << "end function" << "" << "-- Measure the NULL position of the potmeters "
                 << n + "_POTX_NULL = JoyStick_X" << n + "_POTY_NULL = JoyStick_Y" << ""
                 << "-- Define functions for 2s-complement potmeter values" << "function " + n + "_X_2s return byte is"
                 << "  return " + n + "_X - " + n + "_POTX_NULL" << "end function"
                 << "function " + n + "_Y_2s return byte is" << "  return " + n + "_Y - " + n + "_POTY_NULL"
                 << "end function" << "" << "-- function to derive all the debounced and raw switch values"
                 << "function JoyStick_Switches'get return byte is" << "var bit new_bit" << "";
        const QStringList pins = {"L2", "L3", "R2", "R3"};
        // For each pin the generated code switches to input, reads, and returns to output before
        // it works with the value. A pin left as input could no longer drive its LED.
        for (int k = 1; k <= 4; ++k) {
            const QString pin = C + pins[k - 1], s = n + "_S" + QString::number(k);
            c.output << "  " + pin + "_direction = input" << "  new_bit = " + pin << "  " + pin + "_direction = output"
                     << "  if new_bit != " + s + "_raw then " + s + "_raw = " + s + " end if" << "  " + s + " = new_bit"
                     << "";
        }
        c.output << "  return " + n + "_Switches_Shadow" << "end function";
    }));
    r.add("dwarf_led8", board([](MacroCall &c) {
        const QString ex = "DWARF_LED8  my_led_name = B";
        checkCount(c, 2, ex);
        const QString name = c.args[0];
        const QString portArg = c.args[1];
        // Only the first character picks the port, so b means B. An empty argument becomes a null
        // character and fails the test below.
        const QChar P = portArg.isEmpty() ? QChar() : portArg[0].toUpper();
        if (P != 'A' && P != 'B' && P != 'C' && P != 'D')
            fail(c, {"pragma error -- You must specify a PIC port", example(ex)});
        // On port A the LEDs are spread out: 1 to 4 on A0 to A3, 5 on A5 and 6 to 8 on E0 to E2,
        // so no single port byte can stand for all eight.
        if (P == 'A') {
            for (int i = 0; i < 4; ++i)
                c.add("var volatile bit " + name + QString::number(i + 1) + " is pin_A" + QString::number(i));
            c.output << "var volatile bit " + name + "5 is pin_A5" << "var volatile bit " + name + "6 is pin_E0"
                     << "var volatile bit " + name + "7 is pin_E1" << "var volatile bit " + name + "8 is pin_E2";
            for (int i = 0; i < 4; ++i)
                c.add("pin_A" + QString::number(i) + "_direction = output");
            // The 'put procedure lets the program still assign one byte to the name. Bit 4 is
            // picked out with 0x10 for pin_A5 and bits 5 to 7 move down to port_E_low, so 0xA0
            // gives 5 there.
            c.output << "pin_A5_direction = output" << "port_E_direction = all_output" << "ADCON1 = no_ADC"
                     << "procedure " + name + "'put(byte in x) is" << "  port_A_low = x" << "  pin_A5 = x & 0x10"
                     << "  port_E_low = x >> 5" << "end procedure";
        } else {
            // These ports carry the LEDs in bit order, LED 1 on bit 0, so the name can alias the
            // whole port.
            for (int i = 0; i < 8; ++i)
                c.add("var volatile bit " + name + QString::number(i + 1) + " is pin_" + P + QString::number(i));
            c.add(QString("port_") + P + "_direction = all_output");
            c.add("var volatile byte " + name + " is port" + P);
            // Must follow the all_output line, which would otherwise undo it. Writing C+ as the
            // port skips this and keeps C7, the pin of LED 8, as an output.
            if (P == 'C' && !(portArg.size() >= 2 && portArg[1] == '+'))
                c.add("pin_c7_direction = input");
        }
        c.output << "-- because Dwarf LEDS are connected to +5V, on = low" << "const bit " + name + "_ON = low"
                 << "const bit " + name + "_OFF = high";
    }));
    r.add("io_pin", [](MacroCall &c) {
        // Without a second argument of exactly six characters the call generates nothing and gives
        // no message. Only the length is tested, not the form.
        if (c.args.size() < 2 || c.args[1].size() != 6)
            return;
        const QString name = c.args[0];
        // For pin_B3 the characters at index 4 and 5 are B and 3, which leads to portB,
        // _port_B_shadow and the number 3.
        const QString L = c.args[1].mid(4, 1), B = c.args[1].mid(5, 1);
        c.output << "var volatile bit  " + name + "_pin       is pin_" + L + B
                 << "var volatile byte " + name + "_port      is port" + L
                 << "const             " + name + "_nr        =  " + B
                 << "var volatile byte " + name + "_buffer    is _port_" + L + "_shadow"
                 << "var volatile bit  " + name + "_direction is pin_" + L + B + "_direction";
    });
}

} // namespace zorvo
