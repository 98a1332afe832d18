/*
 * Wraps a Cairo ARGB32 image surface and its context for drawing sprite art. It sets round joins
 * and caps, offers a shared ink outline style, and turns the surface into straight-alpha RGBA
 * Image bytes. A Canvas owns both Cairo objects and frees them in its destructor.
 */
#include "builder/canvas.h"

#include <algorithm>
#include <numbers>

namespace art {

Rgb Hex(uint32_t rgb)
{
    // Splits 0xRRGGBB into channels from 0 to 1; e.g. 0xFF8000 gives 1, about 0.502, 0.
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

Rgb Shade(Rgb c, double amount)
{
    // Scales each channel toward black: amount 0 leaves the colour as is, and 1 gives black.
    return {c.r * (1 - amount), c.g * (1 - amount), c.b * (1 - amount)};
}

Canvas::Canvas(int width, int height)
    : m_width(width), m_height(height), m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      m_cr(cairo_create(m_surface))
{
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_ROUND);
}

Canvas::~Canvas()
{
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
}

void Canvas::Fill(Rgb c, double alpha)
{
    cairo_set_source_rgba(m_cr, c.r, c.g, c.b, alpha);
    cairo_paint(m_cr);
}

void Canvas::Ink()
{
    cairo_set_source_rgb(m_cr, kInkR, kInkG, kInkB);
    cairo_set_line_width(m_cr, kOutline);
}

void Canvas::RoundedRect(double x, double y, double w, double h, double radius)
{
    // The radius is clamped to half the smaller side so the corner arcs never overlap; the arcs
    // run clockwise from the top right.
    radius = std::min({radius, w / 2, h / 2});
    cairo_new_sub_path(m_cr);
    cairo_arc(m_cr, x + w - radius, y + radius, radius, -std::numbers::pi / 2, 0);
    cairo_arc(m_cr, x + w - radius, y + h - radius, radius, 0, std::numbers::pi / 2);
    cairo_arc(m_cr, x + radius, y + h - radius, radius, std::numbers::pi / 2, std::numbers::pi);
    cairo_arc(m_cr, x + radius, y + radius, radius, std::numbers::pi, 3 * std::numbers::pi / 2);
    cairo_close_path(m_cr);
}

void Canvas::FillAndOutline(Rgb c)
{
    cairo_set_source_rgb(m_cr, c.r, c.g, c.b);
    // Fills but keeps the path, so the ink stroke outlines the same shape.
    cairo_fill_preserve(m_cr);
    Ink();
    cairo_stroke(m_cr);
}

void Canvas::Clear()
{
    cairo_save(m_cr);
    // CLEAR makes every pixel transparent, and the save/restore puts the previous operator back.
    cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
}

Image Canvas::ToImage() const
{
    // Flushes pending drawing before the raw bytes are read.
    cairo_surface_flush(m_surface);
    Image image;
    image.width = m_width;
    image.height = m_height;
    image.rgba.resize(static_cast<size_t>(m_width) * m_height * 4);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    for (int y = 0; y < m_height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        uint8_t* out = image.rgba.data() + static_cast<size_t>(y) * m_width * 4;
        for (int x = 0; x < m_width; ++x) {
            // Cairo keeps premultiplied ARGB in native words.
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            // Undoes premultiplication with rounding; e.g. a=128, c=64 gives (16320+64)/128 = 128.
            // Pixels with zero alpha become black.
            auto un = [a](uint32_t c) { return static_cast<uint8_t>(a == 0 ? 0 : (c * 255 + a / 2) / a); };
            out[4 * x + 0] = un((p >> 16) & 0xFF);
            out[4 * x + 1] = un((p >> 8) & 0xFF);
            out[4 * x + 2] = un(p & 0xFF);
            out[4 * x + 3] = static_cast<uint8_t>(a);
        }
    }
    return image;
}

}  // namespace art
