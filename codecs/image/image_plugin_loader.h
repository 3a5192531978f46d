#pragma once
// Image formats of plug-in libraries (image_plugin_api.h): one loader that
// stands for every plug-in found, registered after all built-in loaders so
// that those win for an extension.
#include "codecs/image/bitmap_loaders.h"
#include "codecs/image/image_plugin_api.h"

#include <QLibrary>

#include <memory>
#include <vector>

namespace zorvo {

namespace diagram {

// One kept library and its entry points.
struct ImagePluginInfo {
    std::unique_ptr<QLibrary> module;
    QString loadFilter;
    QString saveFilter;
    LibLoadImageFunction loadImage = nullptr;
    LibSaveImageFunction saveImage = nullptr;
    LibFreeImageFunction freeImage = nullptr;
};

class ImagePluginLoader : public BitmapLoader
{
public:
    ~ImagePluginLoader() override;

    // The one loader of the registry.
    static ImagePluginLoader &instance();

    // Loads every "*.so" of folder that exports LibFreeImage and LibLoadImage
    // or LibSaveImage; others are unloaded and skipped silently. An empty
    // folder loads nothing, and a folder is scanned only once per run.
    // Returns true when at least one library is kept.
    bool loadPlugins(const QString &folder);

    QString loadFilter() const override;
    QString saveFilter() const override;
    void loadFromFile(const QString &fileName, const QString &ext, LinearBitmap &bitmap) override;
    void saveToFile(const QString &fileName, const QString &ext, const LinearBitmap &bitmap) override;

    int pluginCount() const { return int(plugins.size()); }

private:
    std::vector<ImagePluginInfo> plugins;
    QStringList scannedFolders;
};

// Raises Exception for a plug-in's non-zero result.
void checkPluginResult(int code);
// The container's pixels as a bitmap (see image_plugin_api.h for the codes);
// sizes are checked before anything is copied.
void imageContainerToBitmap(LinearBitmap &bitmap, const ImageContainer &container);
// The container pointing into the bitmap's own memory (Indexed8 or Bgr24).
void bitmapToImageContainer(const LinearBitmap &bitmap, ImageContainer &container);

// Loads the plug-ins of the folder named by "PluginFolder" of section
// "Diagram Settings" of the settings file (nothing when empty or already done).
void loadImagePluginsFromSettings(const QString &iniFileName);

} // namespace diagram

} // namespace zorvo
