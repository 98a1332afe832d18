// A Cairo drawing surface for the art families, with the house style's ink and helpers, read
// back as an art::Image.
#pragma once

#include <cairo.h>

#include "builder/art.h"

namespace art {

// The one outline colour of every picture (#3B3447) and its width in pixels.
constexpr double kInkR = 0x3B / 255.0, kInkG = 0x34 / 255.0, kInkB = 0x47 / 255.0;
constexpr double kOutline = 2.0;

struct Rgb {
    double r, g, b;
};
// "#RRGGBB" as written in palettes.
Rgb Hex(uint32_t rgb);
// The one darker shade a flat fill may take for depth.
Rgb Shade(Rgb c, double amount = 0.18);

class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return m_cr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    void Fill(Rgb c, double alpha = 1.0);
    void Ink();  // sets the source to the ink colour and the outline width
    // A rounded rectangle path.
    void RoundedRect(double x, double y, double w, double h, double radius);
    // Fills the current path with c, then outlines it with the ink.
    void FillAndOutline(Rgb c);
    void Clear();  // fully transparent

    // The pixels as straight RGBA.
    Image ToImage() const;

private:
    int m_width, m_height;
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

}  // namespace art
