// The in-memory 32-bit image that sprites, backgrounds and textures are built from: pixels are
// little-endian words, colour in bits 0-23 (bytes in the source bitmap's order), alpha in 24-31.
// An invalid bitmap (unsuitable source) has no pixels and every operation on it does nothing.
#pragma once

#include <cstdint>

class IBitmap;

class CBitmap32 {
public:
    // A copy; the copy of an invalid bitmap has no pixels.
    explicit CBitmap32(const CBitmap32* source);
    // A rectangle of another bitmap; invalid (0 x 0) unless it lies wholly inside a valid source.
    CBitmap32(const CBitmap32* source, int x, int y, int width, int height);
    // One opaque colour (the engine's colour, red in the lowest byte); sizes below 1 become 1.
    CBitmap32(int width, int height, uint32_t colour);
    // From a platform bitmap with every alpha 255 (formats 6 and 7; others are converted first).
    CBitmap32(IBitmap* bitmap, bool removeBackground, bool smoothEdges);
    // From a 32-bit platform bitmap keeping its alpha; any other format gives an invalid bitmap.
    CBitmap32(IBitmap* bitmap, bool removeBackground, bool smoothEdges, int keepAlphaForm);
    // The alpha-keeping form when keepAlpha is set, else the opaque one.
    CBitmap32(IBitmap* bitmap, bool removeBackground, bool smoothEdges, bool keepAlpha);
    virtual ~CBitmap32();
    CBitmap32(const CBitmap32&) = delete;
    CBitmap32& operator=(const CBitmap32&) = delete;

    bool IsValid() const { return m_valid; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // The pixel block: its byte length (width x height x 4) and the words, null when empty.
    uint32_t* GetData(int* length) const;

    // Transparent pixels take the colour of their first visible neighbour: left, right, above, below.
    void ImproveBoundary();
    // Each transparent pixel takes 32 of alpha from every pixel of its 3 x 3 block that has 32 or more.
    void SmoothEdges();
    // Alpha becomes at most the other's average colour byte, over the overlap.
    void SetAlphaFromBitmap(const CBitmap32* other);
    // Nearest-neighbour resize in place.
    void Stretch(int width, int height);
    // {left, top, right, bottom} of the visible pixels, a memory-manager block the caller frees;
    // zeros for an invalid or empty bitmap.
    float* BoundingBox() const;
    // A new 32-bit platform bitmap with these pixels (the caller owns it); null when invalid.
    IBitmap* CreateBitmap32() const;

private:
    void Allocate(int width, int height);
    void FromOpaque(IBitmap* bitmap, bool removeBackground, bool smoothEdges);
    void FromKeepAlpha(IBitmap* bitmap, bool removeBackground, bool smoothEdges);
    // The bottom-left pixel's colour becomes transparent everywhere, then the boundary is improved.
    void RemoveBackground();

    bool m_valid = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_length = 0;
    uint32_t* m_pPixels = nullptr;
};
