/*
 * Renders a list of named sprites into one PNG for review. A first pass lays the sprites out in
 * rows that wrap near a fixed width, which fixes the sheet's size. A second pass paints each
 * sprite's name, a lighter cell behind every frame, the frame itself and its origin cross.
 * ToSurface turns each straight-RGBA frame into the premultiplied surface that Cairo paints from.
 */
#include "builder/contact_sheet.h"

#include <algorithm>
#include <cairo.h>

namespace art {

namespace {

// Builds a CAIRO_FORMAT_ARGB32 surface, which holds premultiplied pixels as native-endian 32-bit
// words, from straight RGBA bytes; the caller owns the result and must destroy it.
cairo_surface_t* ToSurface(const Image& image)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    // Direct writes to the surface's data must sit between a flush and a mark_dirty, so Cairo
    // neither overwrites them nor keeps stale copies.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.height; ++y) {
        // Surface rows step by the stride, which may exceed width * 4; the input rows are packed
        // at exactly width * 4 bytes.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        const uint8_t* in = image.rgba.data() + static_cast<size_t>(y) * image.width * 4;
        for (int x = 0; x < image.width; ++x) {
            const uint32_t a = in[4 * x + 3];
            // Premultiplies with rounding to nearest: for a = 128 and c = 255, (255 * 128 + 127) /
            // 255 = 128.
            auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
            // Alpha in the high byte and blue in the low byte is the ARGB32 word layout; writing
            // whole words keeps it right on either byte order.
            row[x] = (a << 24) | (pre(in[4 * x]) << 16) | (pre(in[4 * x + 1]) << 8) | pre(in[4 * x + 2]);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

}  // namespace

bool WriteContactSheet(const std::vector<std::pair<std::string, SpriteArt>>& sprites, const std::string& path,
                       double scale)
{
    constexpr int kLabel = 16, kGap = 8, kMaxWidth = 4096;
    // Rows of sprites, wrapped at the sheet's width.
    struct Placed {
        const std::pair<std::string, SpriteArt>* sprite;
        double x, y;
    };
    std::vector<Placed> placed;
    double x = kGap, y = kGap, rowHeight = 0, sheetWidth = 0;
    for (const auto& s : sprites) {
        const SpriteArt& a = s.second;
        // Slot width is the frames side by side with gaps between, but at least 8 pixels per label
        // character; a frameless sprite still reserves one frame. For example, width 40, scale 2
        // and 3 frames give 240 + 16 = 256.
        const double w = std::max<double>(a.width * scale * std::max<size_t>(a.frames.size(), 1) +
                                              kGap * (std::max<size_t>(a.frames.size(), 1) - 1),
                                          8.0 * s.first.size());
        const double h = a.height * scale + kLabel;
        // Wraps only when the slot is not already first in its row, so a sprite wider than the
        // limit takes a row of its own instead of moving down forever.
        if (x + w > kMaxWidth && x > kGap) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        placed.push_back({&s, x, y});
        x += w + 2 * kGap;
        // sheetWidth includes the trailing double gap after the rightmost slot, which serves as
        // the sheet's right margin.
        sheetWidth = std::max(sheetWidth, x);
        rowHeight = std::max(rowHeight, h);
    }
    // Truncation to int can drop a fraction of a pixel at the right and bottom edges; an empty
    // list still yields a 64-pixel-wide sheet.
    const int width = static_cast<int>(std::max(sheetWidth, 64.0));
    const int height = static_cast<int>(y + rowHeight + kGap);
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(sheet);
    // A mid grey with a light check shows transparent areas and both light and dark art.
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.58);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    for (const Placed& p : placed) {
        const SpriteArt& a = p.sprite->second;
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_move_to(cr, p.x, p.y + 11);
        cairo_show_text(cr, p.sprite->first.c_str());
        for (size_t f = 0; f < a.frames.size(); ++f) {
            // Frame f starts f frame widths plus f gaps to the right of the slot, matching the
            // width reserved in the layout pass.
            const double fx = p.x + f * (a.width * scale + kGap), fy = p.y + kLabel;
            cairo_set_source_rgb(cr, 0.62, 0.62, 0.66);
            cairo_rectangle(cr, fx, fy, a.width * scale, a.height * scale);
            cairo_fill(cr);
            cairo_surface_t* frame = ToSurface(a.frames[f]);
            cairo_save(cr);
            cairo_translate(cr, fx, fy);
            cairo_scale(cr, scale, scale);
            cairo_set_source_surface(cr, frame, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            // The frame surface is no longer needed once paint has composited it onto the sheet.
            cairo_surface_destroy(frame);
            // The origin, as a small red cross.
            const double ox = fx + a.originX * scale, oy = fy + a.originY * scale;
            cairo_set_source_rgb(cr, 1, 0, 0);
            cairo_set_line_width(cr, 1);
            cairo_move_to(cr, ox - 3, oy);
            cairo_line_to(cr, ox + 3, oy);
            cairo_move_to(cr, ox, oy - 3);
            cairo_line_to(cr, ox, oy + 3);
            cairo_stroke(cr);
        }
    }
    cairo_destroy(cr);
    // The context is destroyed before the PNG is written; both surfaces are released whether or
    // not the write succeeds.
    const bool ok = cairo_surface_write_to_png(sheet, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(sheet);
    return ok;
}

}  // namespace art
