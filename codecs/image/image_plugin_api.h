/* Image format plug-ins of the bitmap loaders.

   A plug-in is a Linux shared library ("name.so") placed in the folder named
   by the key "PluginFolder" of section "Diagram Settings" of the settings
   file; no other folder is searched. It exports five C functions:
   LibLoadImage, LibSaveImage, LibFreeImage, LibGetLoadFilter and
   LibGetSaveFilter (declared below; ZORVO_LIB_* are the decorated names a
   library written for the old program may carry instead; both are looked
   up, the decorated one first). LibFreeImage and at least one of
   LibLoadImage and LibSaveImage must be there; the filters are optional.
   The GNU linker reads "@@" in a symbol name as a version, so a library
   built here exports the plain names.

   Pixels are exchanged through ImageContainer (native 64-bit layout):

     offset  0  int32    Width         pixels per row
     offset  4  int32    Height        rows
     offset  8  int32    BytesPerLine  row length (set on save; rows of a load
                                       must be unpadded)
     offset 12  int32    PixelType     layout code, see below
     offset 16  pointer  Pixels        rows from the top; blue, green, red
     offset 24  pointer  Palette       256 x (blue, green, red) for 8-bit
                                       images; null on load means grey
     offset 32  int32    Reserved      0 (then 4 bytes of padding: 40 bytes)

   PixelType: 1 (or $11, $31, ...) 8-bit palette image; $21 16-bit grey;
   3 24-bit colour; 4 32-bit colour; $1N (N = 2..15) N planes of
   Width x Height bytes, the first three taken as blue, green, red.
   Saves get 1 or 3.

   Results of LibLoadImage and LibSaveImage: 0 success, 2 unable to open
   file, 3 error in bitmap data, 4 unsupported pixel format, 5 unable to
   close file; anything else is reported as "Process failed: N".
   LibFreeImage is called after every load (also a failed one) to free what
   LibLoadImage allocated. Loads may come from a worker thread. */
#ifndef ZORVO_IMAGE_PLUGIN_API_H
#define ZORVO_IMAGE_PLUGIN_API_H

#include <stdint.h>

#ifdef __cplusplus
namespace zorvo {

extern "C" {
#endif

typedef struct ImageContainer {
    int32_t Width;
    int32_t Height;
    int32_t BytesPerLine;
    int32_t PixelType;
    void *Pixels;
    void *Palette;
    int32_t Reserved;
} ImageContainer;

#define ZORVO_LIB_LOAD_IMAGE "?LibLoadImage@@YGHPAD0PAUTImageContainer@@@Z"
#define ZORVO_LIB_SAVE_IMAGE "?LibSaveImage@@YGHPAD0PAUTImageContainer@@@Z"
#define ZORVO_LIB_FREE_IMAGE "?LibFreeImage@@YGHPAUTImageContainer@@@Z"
#define ZORVO_LIB_GET_LOAD_FILTER "?LibGetLoadFilter@@YGPADXZ"
#define ZORVO_LIB_GET_SAVE_FILTER "?LibGetSaveFilter@@YGPADXZ"

typedef int32_t (*LibLoadImageFunction)(char *fileName, char *ext, ImageContainer *image);
typedef int32_t (*LibSaveImageFunction)(char *fileName, char *ext, ImageContainer *image);
typedef int32_t (*LibFreeImageFunction)(ImageContainer *image);
typedef char *(*LibGetFilterFunction)(void);

#define ZORVO_PLUGIN_EXPORT __attribute__((visibility("default")))

/* What a plug-in defines (in C, or in C++ inside extern "C"). */
ZORVO_PLUGIN_EXPORT int32_t LibLoadImage(char *fileName, char *ext, ImageContainer *image);
ZORVO_PLUGIN_EXPORT int32_t LibSaveImage(char *fileName, char *ext, ImageContainer *image);
ZORVO_PLUGIN_EXPORT int32_t LibFreeImage(ImageContainer *image);
ZORVO_PLUGIN_EXPORT char *LibGetLoadFilter(void);
ZORVO_PLUGIN_EXPORT char *LibGetSaveFilter(void);

#ifdef __cplusplus
}

} // namespace zorvo
#endif

#endif
