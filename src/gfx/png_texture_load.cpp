/*
 * Turns a texture record's in-memory PNG file into an OpenGL texture. loadTexture checks the
 * signature, decodes with ReadPNG and hands the RGBA pixels to _PNG_setTexture, which creates and
 * binds a name and uploads through gluBuild2DMipmaps. The mipmap builder halves the decoded block
 * in place, one level at a time, so the decoded pixels are freed only after the upload. Each
 * rejected input logs a message and yields -1.
 */
#include "gfx/png_texture_load.h"

#include <climits>
#include <cstring>

#include "gfx/gl_api.h"
#include "gfx/texture.h"
#include "image/image_readers.h"
#include "platform/console.h"

namespace {

bool IsPNG(const Texture* texture)
{
    // This is the standard eight-byte PNG signature. The size check comes first, so memcmp never
    // reads past a shorter file.
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return texture->imageFile != nullptr && texture->imageFileSize >= 8 &&
           std::memcmp(texture->imageFile, kSignature, 8) == 0;
}

int Fail()
{
    dbg_csol->Output("a PNG error occured\n");
    return -1;
}

}  // namespace

int loadTexture(Texture* texture)
{
    if (texture == nullptr) return -1;
    // The stage in use (stage 0 when none is active) is unbound before the new texture is bound.
    Graphics::SetTexture(g_CurrActiveTexture >= 0 ? g_CurrActiveTexture : 0, nullptr);
    if (!IsPNG(texture)) {
        dbg_csol->Output("Not a PNG\n");
        return Fail();
    }
    vxPNGFile file;
    file.data = texture->imageFile;
    // The length field is an int, so a larger file size is clamped to INT_MAX.
    file.length = texture->imageFileSize > INT_MAX ? INT_MAX : static_cast<int>(texture->imageFileSize);
    if (!ReadPNG(&file)) {
        // The decoder's memory is released on failure as well as on success.
        FreePNG(&file, true);
        return Fail();
    }
    texture->width = file.width;
    texture->height = file.height;
    // Colour type 6 takes the RGBA branch. stride and bit depth are only logged.
    _PNG_setTexture(texture, 6, file.width, file.height, file.width * 4, 8, file.pixels);
    // The pixels are freed only after the upload, because gluBuild2DMipmaps reads them and
    // overwrites them as it halves.
    FreePNG(&file, true);
    texture->format = eTextureFormat_A8R8G8B8;
    return texture->textureName;
}

int _PNG_setTexture(Texture* texture, int colourType, int width, int height, int stride, int bitDepth,
                    unsigned char* pixels)
{
    GLuint name = 0;
    gl.GenTextures(1, &name);
    gl.BindTexture(GL_TEXTURE_2D, name);
    SetLastTextureDirty();
    dbg_csol->Output("width=%d, height=%d, stride=%d bit_depth=%d, color_type=%d", width, height, stride, bitDepth,
                     colourType);
    // Any colour type other than 2 is treated as RGBA.
    const GLenum format = colourType == 2 ? GL_RGB : GL_RGBA;
    gluBuild2DMipmaps(GL_TEXTURE_2D, static_cast<int>(format), width, height, format, GL_UNSIGNED_BYTE, pixels);
    texture->textureName = static_cast<int>(name);
    return texture->textureName;
}

int gluBuild2DMipmaps(unsigned int target, int internalFormat, int width, int height, unsigned int format,
                      unsigned int type, const void* pixels)
{
    // Halved levels are tightly packed, whatever their width.
    GLint alignment = 4;
    // The caller's alignment is restored at the end. With an alignment of 1, rows whose length is
    // not a multiple of 4 are read without padding; for example, RGB width 5 gives 15-byte rows.
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(target, 0, internalFormat, width, height, 0, format, type, pixels);
    // Other formats, types or null data get level 0 only.
    const bool halvable = (format == GL_RGB || format == GL_RGBA) && type == GL_UNSIGNED_BYTE && pixels != nullptr;
    auto* data = static_cast<uint8_t*>(const_cast<void*>(pixels));
    // Example: 16 x 8 uploads 8 x 4 and then 4 x 2, and stops there because 2 < 4. Odd sides are
    // truncated, so 5 becomes 2.
    for (int level = 1; halvable && width >= 4 && height >= 4; ++level) {
        const int w = width / 2, h = height / 2;
        // The same block is both source and destination, so the caller's pixels are overwritten
        // despite the const parameter.
        if (format == GL_RGBA)
            HalfTextureRGBA(w, h, data, width, height, data);
        else
            HalfTextureRGB(w, h, data, width, height, data);
        width = w;
        height = h;
        gl.TexImage2D(target, level, internalFormat, width, height, 0, format, type, data);
    }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return 0;
}
