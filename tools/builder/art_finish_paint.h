// Painting helpers that the finishes and the front end share, beside the canvas's own.
#pragma once

#include <cairo.h>

#include <numbers>
#include "builder/canvas.h"

namespace art::paint {

inline void Source(cairo_t* cr, Rgb c, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

inline Rgb Mix(Rgb a, Rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A lighter tint, towards white.
inline Rgb Light(Rgb c, double t)
{
    return Mix(c, {1, 1, 1}, t);
}

// An ellipse path about (x, y), turned by `angle`.
inline void Oval(cairo_t* cr, double x, double y, double rx, double ry, double angle = 0)
{
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
}

}  // namespace art::paint
