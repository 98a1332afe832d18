// PNG file data of a texture record straight into an OpenGL texture with a chain of mipmap
// levels made by repeated halving on the CPU.
#pragma once

struct Texture;

// Decodes the record's PNG data and creates its texture; the OpenGL name, or -1 after a failure
// (the record is then left as it was when the data is not a PNG).
int loadTexture(Texture* texture);
// Creates, binds and fills the texture from 8-bit pixels (colour type 2: RGB, else RGBA); its name.
int _PNG_setTexture(Texture* texture, int colourType, int width, int height, int stride, int bitDepth,
                    unsigned char* pixels);
// Uploads level 0 and, for RGB or RGBA data of at least 4 x 4, each halved level down to the
// first one under 4 pixels on a side. The pixel block is overwritten by the halving.
int gluBuild2DMipmaps(unsigned int target, int internalFormat, int width, int height, unsigned int format,
                      unsigned int type, const void* pixels);
