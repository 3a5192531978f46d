// Icon and cursor files against icoutils' icotool: reading real icons with
// and without the selection dialog, refusing what the format reader does not
// take, writing one-image files in the right bit depth, and damaged files.
#include "codecs/image/bitmap_loaders.h"
#include "codecs/image/ico_loader.h"
#include "codecs/image/icon_file.h"
#include "codecs/image/linear_bitmap.h"
#include "codecs/streams/abort_error.h"
#include "codecs/streams/stream_errors.h"
#include "diagram/widgets/icon_selection_form.h"
#include "platform/dialog_service.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>

using namespace zorvo;

using namespace diagram;

namespace {

// Both icons come from installed packages; the tests that read them skip when the file is not
// there.
const QString SysInfoIcon = QStringLiteral("/usr/share/doc/fp-compiler/3.2.2/wince/SysInfo/sysinfo.ico");
const QString OctaveIcon = QStringLiteral("/usr/share/octave/7.3.0/imagelib/octave-logo.ico");

// A file that cannot be opened gives an empty array, which the loader then gets as its data.
QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the function and returns the message of the Exception it throws. Exceptions of unrelated
// types pass through and fail the test.
QString iconErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// The exit code and the error output are not looked at: a failed run shows up as text that differs
// from the expected listing.
QString runIcotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("icotool"), args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool haveIcotool()
{
    return !QStandardPaths::findExecutable(QStringLiteral("icotool")).isEmpty();
}

// The images icotool extracts from a file, by their 1-based index.
QImage extracted(const QString &file, int index)
{
    // The folder is deleted on return, so the picture has to be loaded into memory before that.
    QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral("icotool"), {QStringLiteral("-x"), QStringLiteral("--index=%1").arg(index),
                                        QStringLiteral("-o"), dir.path(), file});
    p.waitForFinished(30000);
    // icotool chooses the file name itself, so the first PNG in the otherwise empty folder is
    // taken. With none there the result is a null image, which callers must expect.
    const QStringList pngs = QDir(dir.path()).entryList({QStringLiteral("*.png")});
    return pngs.isEmpty() ? QImage() : QImage(dir.filePath(pngs.first())).convertToFormat(QImage::Format_ARGB32);
}

// An indexed pixel is looked up in the palette, three bytes to an entry; any other format is read
// as three bytes per pixel. Bitmaps with 16 or 32 bits must therefore not be passed in. Both kinds
// store blue, green, red, hence the reversed order.
QRgb bitmapPixel(const LinearBitmap &b, int x, int y)
{
    const uint8_t *p = b.pixelFormat == LinearBitmap::Indexed8 ? b.palette.get() + b.scanLine(y)[x] * 3
                                                                : b.scanLine(y) + x * 3;
    return qRgb(p[2], p[1], p[0]);
}

// Every opaque pixel icotool gives is ours; every transparent one has the
// transparent colour.
void expectSamePixels(const QImage &reference, const LinearBitmap &bitmap, QRgb transparent)
{
    // A failed assertion in this helper ends the helper but not the test that called it.
    ASSERT_EQ(reference.width(), bitmap.width);
    ASSERT_EQ(reference.height(), bitmap.height);
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x) {
            // bitmapPixel() gives opaque colours, so the alpha of the reference is forced to 255
            // before comparing.
            const QRgb want = qAlpha(reference.pixel(x, y)) == 0 ? transparent : reference.pixel(x, y) | 0xFF000000;
            ASSERT_EQ(bitmapPixel(bitmap, x, y), want) << "at " << x << "," << y;
        }
}

// Resets the static dialog hooks around each test, so that a handler set by one cannot answer the
// dialogs of the next. The loader is new for each test as well.
class IconLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::resetTestHooks();
        installIconSelectionDialog();
    }
    void TearDown() override { DialogService::resetTestHooks(); }
    IcoLoader loader;
};

// Entry i has blue i, so the 256 colours all differ. Red wraps at 256: entry 40 has red 280 - 256
// = 24. The nearest to magenta is entry 255 with red 249, green 0 and blue 255, so no pixel of
// these pictures has the default transparent colour by accident.
LinearBitmap indexedPicture(int w, int h, const std::function<int(int, int)> &index)
{
    LinearBitmap b;
    b.create(w, h, LinearBitmap::Indexed8);
    for (int i = 0; i < 256; ++i) {
        b.palette[i * 3] = uint8_t(i);           // blue
        b.palette[i * 3 + 1] = uint8_t(255 - i); // green
        b.palette[i * 3 + 2] = uint8_t(i * 7);   // red
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.scanLine(y)[x] = uint8_t(index(x, y));
    return b;
}

} // namespace

TEST_F(IconLoaderTest, RealIconListsItsImagesAndLoadsTheChosenOne)
{
    if (!QFile::exists(SysInfoIcon) || !haveIcotool())
        GTEST_SKIP() << "needs fp-compiler-3.2.2 and icoutils";
    const QByteArray data = readFile(SysInfoIcon);
    for (int choice = 0; choice < 2; ++choice) {
        QString shownLines;
        // The handler runs inside load() and answers with the row number as text. It holds
        // references to shownLines and choice, so it must be replaced before a dialog can appear
        // after this pass; the next pass or the cancelling handler does that.
        DialogService::setHandler([&](ShownDialog &d) {
            shownLines = d.text;
            EXPECT_EQ(d.caption, "Select icon to import from file");
            d.input = QString::number(choice);
            return int(mrOk);
        });
        IconOptions options;
        // Makes the loader ask; with the default it takes the first image.
        options.useFirstImage = false;
        LinearBitmap bitmap;
        loader.load(data, "ICO", bitmap, options);
        EXPECT_EQ(shownLines, "Icon 32 x 32 4 bit\nIcon 16 x 16 4 bit");
        EXPECT_EQ(bitmap.pixelFormat, LinearBitmap::Indexed8);
        // The dialog counts from 0 and icotool from 1. No transparent colour was set, so masked
        // pixels have the default, magenta.
        expectSamePixels(extracted(SysInfoIcon, choice + 1), bitmap, qRgb(255, 0, 255));
    }

    // Cancelled: nothing is loaded and no message follows.
    DialogService::setHandler([](ShownDialog &) { return int(mrCancel); });
    IconOptions ask;
    ask.useFirstImage = false;
    LinearBitmap untouched;
    // Cancelling leaves load() as an EAbort, not as an error with a message for the user.
    EXPECT_THROW(loader.load(data, "ICO", untouched, ask), EAbort);
    EXPECT_FALSE(untouched.present);

    // First-image mode through the registry: no dialog at all, the colour of
    // the options for the masked pixels.
    DialogService::clearMessages();
    IconOptions first;
    first.transparentColor = 0x00FF00; // green
    LinearBitmap bitmap;
    {
        // loadFromFile() has no parameter for options, so the scope object supplies them until the
        // block ends.
        IconOptionsScope scope(first);
        bitmap.loadFromFile(SysInfoIcon);
    }
    EXPECT_TRUE(DialogService::shown().empty());
    expectSamePixels(extracted(SysInfoIcon, 1), bitmap, qRgb(0, 255, 0));
}

TEST_F(IconLoaderTest, RefusedImagesNameTheIconAndLeaveTheBitmapEmpty)
{
    if (!QFile::exists(OctaveIcon))
        GTEST_SKIP() << "needs octave-common";
    LinearBitmap bitmap;
    IconOptions options;
    // The number in the message counts from 0, unlike icotool's index.
    EXPECT_EQ(iconErrorOf([&] { loader.load(readFile(OctaveIcon), "ICO", bitmap, options); }),
              "Size mismatch in icon 0");
    EXPECT_FALSE(bitmap.present);
}

TEST_F(IconLoaderTest, DamagedFilesGiveClearErrors)
{
    // One 16 x 16, 1-bit image whose data the file does not hold.
    QByteArray file(6 + 16 + 40, '\0');
    // The offsets follow the icon format: a 6-byte file header, one 16-byte directory entry, and
    // from 6 + 16 = 22 the 40-byte bitmap header. What is not written stays zero.
    auto *d = reinterpret_cast<uchar *>(file.data());
    qToLittleEndian<quint16>(1, d + 2);
    qToLittleEndian<quint16>(1, d + 4);
    d[6] = 16;
    d[7] = 16;
    // The last field of the directory entry, at byte 18, says where the image data starts: at 22,
    // directly behind the entry.
    qToLittleEndian<quint32>(22, d + 6 + 12);
    qToLittleEndian<quint32>(40, d + 22);
    qToLittleEndian<qint32>(16, d + 26);
    // The height in the header is twice that of the picture, because the colour rows and the mask
    // rows are counted together.
    qToLittleEndian<qint32>(32, d + 30);
    qToLittleEndian<quint16>(1, d + 36);
    qToLittleEndian<quint16>(1, d + 38);

    struct Case {
        const char *what;
        std::function<void(QByteArray &)> damage;
        QString error;
    };
    // The first case changes nothing: the file ends after its 62 bytes of headers, before the
    // palette and the pixels. A directory of 5000 entries would need 6 + 5000 * 16 = 80006 bytes,
    // and 3 bytes are less than the file header.
    const Case cases[] = {
        {"data cut off", [](QByteArray &) {}, "Icon 0 lies past the end of the file"},
        {"offset past the end", [](QByteArray &f) { qToLittleEndian<quint32>(0x7FFFFFF0, f.data() + 18); },
         "Icon 0 lies past the end of the file"},
        {"directory past the end", [](QByteArray &f) { qToLittleEndian<quint16>(5000, f.data() + 4); },
         "Error reading icon file: the directory is past the end of the file"},
        {"no images", [](QByteArray &f) { qToLittleEndian<quint16>(0, f.data() + 4); }, "No icons in file"},
        {"header only", [](QByteArray &f) { f.truncate(3); }, "Error reading icon file: the header is incomplete"},
        {"2-bit image", [](QByteArray &f) {
             // The appended bytes are a palette of four 4-byte entries, then 16 rows of 4 bytes
             // for the colours and as many for the mask. The data is thus complete, and the depth
             // is what gets refused.
             qToLittleEndian<quint16>(2, f.data() + 36);
             f.append(QByteArray(16 + 64 + 64, '\0'));
         }, "Unsupported pixel format"},
    };
    for (const Case &c : cases) {
        // Each case damages its own copy, so the changes do not add up.
        QByteArray damaged = file;
        c.damage(damaged);
        LinearBitmap bitmap;
        IconOptions options;
        EXPECT_EQ(iconErrorOf([&] { loader.load(damaged, "ICO", bitmap, options); }), c.error) << c.what;
        EXPECT_FALSE(bitmap.present) << c.what;
    }

    // With the data present the same file loads: rows of 4 bytes of XOR bits
    // and 4 bytes of mask for 16 pixels of 1 bit.
    QByteArray whole = file + QByteArray(8 + 64 + 64, '\0');
    // The first 8 added bytes are the two palette entries. The list is read directly here because
    // the row sizes cannot be seen in a loaded bitmap.
    IconFileImageList list;
    list.loadFromBytes(whole);
    ASSERT_EQ(list.count(), 1);
    // Sixteen pixels of 1 bit take 2 bytes, and rows are padded to a multiple of 4.
    EXPECT_EQ(list[0].xorBytesPerLine, 4);
    EXPECT_EQ(list[0].andBytesPerLine, 4);
}

TEST_F(IconLoaderTest, WrittenFilesHaveTheExpectedDepthTypeAndPixels)
{
    if (!haveIcotool())
        GTEST_SKIP() << "needs icoutils";
    QTemporaryDir dir;
    struct Case {
        QString name;
        LinearBitmap bitmap;
        IconOptions options;
        QString listing;
    };
    std::vector<Case> cases;
    // The indices run from 0 to 12 and fit a palette of 16, so 4 bits are expected.
    cases.push_back({"low.ico", indexedPicture(20, 12, [](int x, int y) { return (x + y) % 13; }), {},
                     "--icon --index=1 --width=20 --height=12 --bit-depth=4 --palette-size=16"});
    // One pixel has index 40. The picture uses just ten colours, but an index above 15 does not
    // fit in 4 bits, so the depth has to follow the highest index and not the number of colours.
    cases.push_back({"high.ico", indexedPicture(9, 7, [](int x, int y) { return x == 3 && y == 2 ? 40 : x; }), {},
                     "--icon --index=1 --width=9 --height=7 --bit-depth=8 --palette-size=256"});
    {
        // 24-bit with a frame of the transparent colour. 12 pixels make rows
        // without padding: icotool reads padded 24-bit rows as if they had none.
        LinearBitmap b;
        b.create(12, 8, LinearBitmap::Bgr24);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) {
                uint8_t *p = b.scanLine(y) + x * 3;
                // The border is magenta. Inside it red is 0x40, so no inner pixel can match the
                // transparent colour.
                const bool frame = x == 0 || y == 0 || x == 11 || y == 7;
                p[0] = frame ? 0xFF : uint8_t(x * 20);
                p[1] = frame ? 0x00 : uint8_t(y * 30);
                p[2] = frame ? 0xFF : 0x40;
            }
        cases.push_back({"frame.ico", b, {}, "--icon --index=1 --width=12 --height=8 --bit-depth=24 --palette-size=0"});
    }
    {
        IconOptions cursor;
        // The two coordinates differ, so a writer or reader that swapped them would be noticed.
        cursor.hotSpotX = 5;
        cursor.hotSpotY = 7;
        cases.push_back({"hot.cur", indexedPicture(16, 16, [](int x, int) { return x % 3; }), cursor,
                         "--cursor --index=1 --width=16 --height=16 --bit-depth=4 --palette-size=16 "
                         "--hotspot-x=5 --hotspot-y=7"});
    }
    for (Case &c : cases) {
        const QString path = dir.filePath(c.name);
        {
            // saveToFile() takes the options from this scope. The block ends it before the file is
            // read back.
            IconOptionsScope scope(c.options);
            c.bitmap.saveToFile(path);
        }
        EXPECT_EQ(runIcotool({"-l", path}), c.listing) << c.name.toStdString();
        const QImage reference = extracted(path, 1);
        // Without this check a failed extraction would have its pixels read from a null image.
        ASSERT_FALSE(reference.isNull()) << c.name.toStdString();
        for (int y = 0; y < c.bitmap.height; ++y)
            for (int x = 0; x < c.bitmap.width; ++x) {
                const QRgb ours = bitmapPixel(c.bitmap, x, y);
                const QRgb theirs = reference.pixel(x, y);
                // Magenta pixels must have become transparent in the file, so their alpha is
                // compared and not their colour. Here they are the border of frame.ico; the
                // indexed pictures have none.
                if (ours == qRgb(255, 0, 255))
                    EXPECT_EQ(qAlpha(theirs), 0) << c.name.toStdString() << " " << x << "," << y;
                else
                    EXPECT_EQ(theirs, ours | 0xFF000000) << c.name.toStdString() << " " << x << "," << y;
            }
        // And back through our reader: the same pixels, the cursor's hot spot.
        IconOptions back;
        LinearBitmap again;
        // The format name is taken from the extension, "ICO" or "CUR". The loader writes the hot
        // spot into the options it is given; for the icons both sides keep their defaults.
        loader.load(readFile(path), c.name.right(3).toUpper(), again, back);
        for (int y = 0; y < c.bitmap.height; ++y)
            for (int x = 0; x < c.bitmap.width; ++x)
                ASSERT_EQ(bitmapPixel(again, x, y), bitmapPixel(c.bitmap, x, y)) << c.name.toStdString();
        EXPECT_EQ(back.hotSpotX, c.options.hotSpotX);
        EXPECT_EQ(back.hotSpotY, c.options.hotSpotY);
    }
}

TEST_F(IconLoaderTest, WritingOtherPixelFormatsAndSizes)
{
    LinearBitmap big;
    // The width alone is over the limit here, so one side that is too long is enough to refuse the
    // picture.
    big.create(256, 10, LinearBitmap::Bgr24);
    EXPECT_EQ(iconErrorOf([&] { loader.save("ICO", big, {}); }), "Image is too large for icon");

    // 32-bit colour and 16-bit grey are written as what they show.
    LinearBitmap colour;
    colour.create(4, 4, LinearBitmap::Bgr32);
    // The 16 pixels are equal, so they can be filled without regard to rows. The fourth byte of
    // each is left alone.
    for (int i = 0; i < 16; ++i) {
        colour.map[i * 4] = 0x33;
        colour.map[i * 4 + 1] = 0x66;
        colour.map[i * 4 + 2] = 0x99;
    }
    IconOptions none;
    LinearBitmap back;
    loader.load(loader.save("ICO", colour, none), "ICO", back, none);
    EXPECT_EQ(bitmapPixel(back, 2, 2), qRgb(0x99, 0x66, 0x33));

    LinearBitmap grey;
    grey.create(4, 4, LinearBitmap::Grey16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            qToLittleEndian<quint16>(quint16(0x1000 * (x + 4 * y)), grey.scanLine(y) + x * 2);
    loader.load(loader.save("ICO", grey, none), "ICO", back, none);
    EXPECT_EQ(bitmapPixel(back, 3, 3), qRgb(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(bitmapPixel(back, 1, 0), qRgb(0x10, 0x10, 0x10));
}

TEST_F(IconLoaderTest, SelectionDialogShowsTheImageAndTheColour)
{
    IconFileImageList list;
    list.kind = IconFileImageList::Cursor;
    IconFileImage &image = list.addImage(32, 32, 8);
    // In these colour numbers red is the lowest byte. All pixels get index 1 below, so the whole
    // image is red.
    image.palette[1] = 0x0000FF; // red
    std::memset(image.xorBits.data(), 1, size_t(image.xorSize));
    list.addImage(16, 16, 1);
    IconSelectionForm form(list, 0xFF00FE);
    EXPECT_EQ(form.lines(), QStringList({"Cursor 32 x 32 8 bit", "Cursor 16 x 16 1 bit"}));
    // The number 0xFF00FE has red 0xFE in its lowest byte and blue 0xFF in its highest; the text
    // gives red first.
    EXPECT_EQ(form.colorText(), "$fe00ff");
    auto *panel = form.findChild<QWidget *>("PanelFrame");
    ASSERT_NE(panel, nullptr);
    // The first image is selected at the start. The panel is 2 pixels larger than the image each
    // way: 32 + 2 = 34, and 16 + 2 = 18 after the selection changes.
    EXPECT_EQ(panel->size(), QSize(34, 34));
    form.setSelectedIndex(1);
    EXPECT_EQ(panel->size(), QSize(18, 18));
}

// Every caption of the selection dialog shows whole, in the font the dialog
// gets and in a larger one: buttons and labels are at least as wide as their
// text asks, and no control covers another or leaves the dialog.
TEST_F(IconLoaderTest, SelectionDialogShowsWholeCaptionsInAnyFont)
{
    IconFileImageList list;
    list.kind = IconFileImageList::Icon;
    list.addImage(32, 32, 8);
    // 0 stands for the font the dialog has anyway.
    for (int pixelSize : {0, 13, 20}) {
        SCOPED_TRACE(pixelSize);
        IconSelectionForm form(list, 0xFF00FE);
        if (pixelSize > 0) {
            QFont font = form.font();
            font.setPixelSize(pixelSize);
            // The font changes after the form is built, so the layout has to follow it and cannot
            // rely on sizes taken in the constructor.
            form.setFont(font);
        }
        form.show();
        // The final sizes are there once the dialog is shown and its pending layout events have
        // run.
        QApplication::processEvents();
        const QStringList names = {"SelectBox", "PanelFrame", "TransparentButton", "ColorPanel",
                                   "ColorLabel", "OkButton",   "CancelButton",      "noteLabel"};
        QList<QRect> placed;
        for (const QString &name : names) {
            auto *w = form.findChild<QWidget *>(name);
            ASSERT_NE(w, nullptr) << name.toStdString();
            // Positions are taken in the dialog's coordinates, so controls with different parents
            // can be compared.
            const QRect r(w->mapTo(&form, QPoint(0, 0)), w->size());
            EXPECT_TRUE(form.rect().contains(r)) << name.toStdString();
            // Comparing with the controls placed so far covers each pair once. Both lists have the
            // same order, so placed[i] belongs to names[i].
            for (qsizetype i = 0; i < placed.size(); ++i)
                EXPECT_FALSE(placed[i].intersects(r)) << name.toStdString() << " covers " << names[i].toStdString();
            placed.append(r);
        }
        for (auto *button : form.findChildren<QPushButton *>()) {
            // The & marks the shortcut key and is not drawn, so it must not count in the width.
            const QString caption = button->text().remove(QLatin1Char('&'));
            SCOPED_TRACE(caption.toStdString());
            // The size hint includes the margins of the style; the next check is a lower bound
            // from the bare text.
            EXPECT_GE(button->width(), button->sizeHint().width());
            EXPECT_GT(button->width(), button->fontMetrics().horizontalAdvance(caption));
            EXPECT_GE(button->height(), button->sizeHint().height());
        }
        auto *colorLabel = form.findChild<QLabel *>("ColorLabel");
        EXPECT_GE(colorLabel->width(), colorLabel->fontMetrics().horizontalAdvance(form.colorText()));
        auto *note = form.findChild<QLabel *>("noteLabel");
        // Wrapped text needs more height the narrower the label is, so the height is checked
        // against the width it really got.
        EXPECT_GE(note->height(), note->heightForWidth(note->width()));
        form.hide();
    }
}
