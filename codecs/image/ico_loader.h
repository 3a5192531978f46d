#pragma once
// Icon and cursor files as bitmaps. A load takes one image of the file:
// the first, or the one the user picks in the icon selection dialog when the
// caller asks for it on the GUI thread. Masked pixels get the transparent
// colour. Saving writes a file of one image.
#include "codecs/image/bitmap_loaders.h"

#include <cstdint>
#include <functional>

namespace zorvo {

namespace diagram {

class IconFileImageList;

// What one load or save uses and what it found; every call has its own, so
// loads on two threads never see each other's choices.
struct IconOptions {
    // true: the first image, no dialog. A load off the GUI thread always
    // takes the first image.
    bool useFirstImage = true;
    // $00BBGGRR; masked pixels get it on load, pixels of it are masked on save.
    uint32_t transparentColor = 0xFF00FF;
    // Cursor files: read from the chosen image on load, written on save.
    int hotSpotX = 0;
    int hotSpotY = 0;
};

class IcoLoader : public BitmapLoader
{
public:
    bool canLoad(const QString &ext) const override;
    bool canSave(const QString &ext) const override;
    QString loadFilter() const override;

    // With the options of the innermost IconOptionsScope of this thread,
    // else the defaults.
    void loadFromStream(BaseStream &stream, const QString &ext, LinearBitmap &bitmap) override;
    void saveToStream(BaseStream &stream, const QString &ext, const LinearBitmap &bitmap) override;

    // A cancelled selection raises EAbort.
    void load(const QByteArray &data, const QString &ext, LinearBitmap &bitmap, IconOptions &options);
    QByteArray save(const QString &ext, const LinearBitmap &bitmap, const IconOptions &options);

    // Shows the selection dialog: returns the chosen image's index, or -1
    // when cancelled; may change the transparent colour. Set by the dialog's
    // own file; without one the first image is taken.
    using Chooser = std::function<int(const IconFileImageList &, uint32_t &transparentColor)>;
    static void setChooser(Chooser chooser);
};

// Loads and saves of ICO and CUR files on this thread use these options
// while the object lives (the caller reads the results from it afterwards).
class IconOptionsScope
{
public:
    explicit IconOptionsScope(IconOptions &options);
    ~IconOptionsScope();
    IconOptionsScope(const IconOptionsScope &) = delete;
    IconOptionsScope &operator=(const IconOptionsScope &) = delete;

private:
    IconOptions *previous;
};

} // namespace diagram

} // namespace zorvo
