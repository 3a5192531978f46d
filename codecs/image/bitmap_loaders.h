#pragma once
// Image file formats: one loader object per format, and the registry that
// picks the loader for a file by its extension and builds the filter texts
// of the open and save dialogs.
#include <QList>
#include <QString>
#include <QStringList>

namespace zorvo {

namespace diagram {

class BaseStream;
class LinearBitmap;

// One image file format. A loader overrides at least one operation of each
// pair it supports (stream or file); the base versions of a pair call each
// other through a temporary file.
class BitmapLoader
{
public:
    virtual ~BitmapLoader() = default;

    // Extensions are given without the dot. The base test looks for "*." +
    // the upper-cased extension anywhere in the upper-cased filter (so "JP"
    // is taken by a filter listing "*.jpg"); an empty extension is refused.
    virtual bool canLoad(const QString &ext) const;
    virtual bool canSave(const QString &ext) const;
    // Pairs "Description (*.x)|*.x;*.y" joined by "|".
    virtual QString loadFilter() const { return {}; }
    virtual QString saveFilter() const { return loadFilter(); }

    virtual void loadFromStream(BaseStream &stream, const QString &ext, LinearBitmap &bitmap);
    virtual void saveToStream(BaseStream &stream, const QString &ext, const LinearBitmap &bitmap);
    virtual void loadFromFile(const QString &fileName, const QString &ext, LinearBitmap &bitmap);
    // Writes a new file beside the old one and replaces it only when the
    // whole image is written: a failed save leaves the old file as it was.
    virtual void saveToFile(const QString &fileName, const QString &ext, const LinearBitmap &bitmap);
};

class BitmapLoaders
{
public:
    // The one registry, with the built-in loaders registered in their search
    // order on first use.
    static BitmapLoaders &instance();

    // The registry does not own the loaders.
    void add(BitmapLoader *loader);
    // The first loader (in registration order) that takes the extension;
    // raises EUnsupportedFileFormat "Unsupported file format: EXT".
    BitmapLoader *findLoader(const QString &ext) const;
    BitmapLoader *findSaver(const QString &ext) const;

    // For open dialogs: an entry of all known patterns first, then every
    // loader's pairs sorted by description, ending in "|".
    QString loadFilter() const;
    // For save dialogs: the sorted pairs of every loader that writes.
    QString saveFilter() const;
    // The lower-case extensions of every pattern of loadFilter(), each once.
    QStringList loadExtensions() const;

    QList<BitmapLoader *> loaders;
};

void registerBitmapLoader(BitmapLoader *loader);

// Adds each "description|patterns" pair of filter to list.
void splitFilterString(const QString &filter, QStringList &list);

} // namespace diagram

} // namespace zorvo
