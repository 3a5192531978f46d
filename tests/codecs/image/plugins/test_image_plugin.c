/* A test image plug-in: reads ".tst" files whose name says what to return
   ("type13.tst" gives pixel type $13, "code7.tst" the result 7) and writes
   ".tst" files as a small header and the pixels. Built without LibFreeImage
   (TEST_NO_FREE) it must never be used; built with TEST_MARKER it writes the
   file named by ZORVO_PLUGIN_MARKER as soon as it is loaded. */
#include "codecs/image/image_plugin_api.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int freeCount;

ZORVO_PLUGIN_EXPORT int TestPluginFreeCount(void)
{
    return freeCount;
}

#ifdef TEST_MARKER
__attribute__((constructor)) static void writeMarker(void)
{
    const char *name = getenv("ZORVO_PLUGIN_MARKER");
    if (name) {
        FILE *f = fopen(name, "w");
        if (f)
            fclose(f);
    }
}
#endif


char *LibGetLoadFilter(void)
{
#ifdef TEST_NO_FREE
    return "No free (*.nof)|*.nof";
#else
    return "Test image (*.tst)|*.tst";
#endif
}

char *LibGetSaveFilter(void)
{
    return "Test image (*.tst)|*.tst";
}

int32_t LibLoadImage(char *fileName, char *ext, ImageContainer *image)
{
    (void)ext;
    const char *base = strrchr(fileName, '/');
    base = base ? base + 1 : fileName;
    if (strncmp(base, "code", 4) == 0)
        return (int32_t)strtol(base + 4, NULL, 10);
    if (strncmp(base, "type", 4) != 0)
        return 2;
    const int type = (int)strtol(base + 4, NULL, 16);
    const int width = 4, height = 2;
    int bytes;
    switch (type & 0x0F) {
    case 1: bytes = type == 0x21 ? 2 : 1; break;
    case 3: bytes = type == 3 ? 3 : 3; break;
    case 4: bytes = 4; break;
    default: bytes = type & 0x0F; break;
    }
    const int size = width * height * bytes;
    unsigned char *pixels = malloc((size_t)size);
    /* Planar data: plane p holds the value 10 * (p + 1) + pixel index;
       interleaved data: byte i holds i. */
    for (int i = 0; i < size; ++i)
        pixels[i] = (unsigned char)((type >> 4) == 1 && type != 0x11 ? 10 * (i / (width * height) + 1) + i % (width * height) : i);
    image->Width = width;
    image->Height = height;
    image->BytesPerLine = width * bytes;
    image->PixelType = type;
    image->Pixels = pixels;
    image->Palette = NULL;
    if ((type & 0x0F) == 1 && type != 0x21) {
        unsigned char *palette = malloc(768);
        for (int i = 0; i < 768; ++i)
            palette[i] = (unsigned char)(255 - i / 3);
        image->Palette = palette;
    }
    return 0;
}

int32_t LibSaveImage(char *fileName, char *ext, ImageContainer *image)
{
    (void)ext;
    FILE *f = fopen(fileName, "wb");
    if (!f)
        return 2;
    fprintf(f, "TST %d %d %d %d\n", image->Width, image->Height, image->BytesPerLine, image->PixelType);
    fwrite(image->Pixels, 1, (size_t)(image->BytesPerLine * image->Height), f);
    return fclose(f) == 0 ? 0 : 5;
}

#ifndef TEST_NO_FREE
int32_t LibFreeImage(ImageContainer *image)
{
    ++freeCount;
    free(image->Pixels);
    free(image->Palette);
    image->Pixels = NULL;
    image->Palette = NULL;
    return 0;
}
#endif
