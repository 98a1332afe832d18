// Wallpapers and floor coverings: surfaces the width of the room that repeat seamlessly across it,
// since the catalogues show them shrunk to a tenth and the room shows them whole. Every pattern's
// horizontal period divides the width, and a motif that crosses one side is drawn again on the other.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>
#include "builder/art.h"
#include "builder/art_finish_paint.h"
#include "builder/canvas.h"

namespace art {

namespace {

using paint::Light;
using paint::Oval;
using paint::Source;

// Paints the wall and floor finishes. Wallpapers() and Floors() each hold a fixed list of Pattern
// closures that paint a Canvas. The lists are assembled from motif helpers and from pattern
// families that capture their parameters and are run later. DrawFinish first checks that the
// sprite is listed with family "finish". It then maps a name ending in a number to the matching
// entry, and Surface paints that entry onto a fresh canvas of wall or floor height and stores the
// single image in the SpriteArt. All randomness comes from an Rng seeded inside each closure, so
// every run of a pattern paints the same picture.
constexpr int kWidth = 1280;
// Wall surfaces are this tall, and Skirting takes the bottom 14 pixels of it.
constexpr int kWallHeight = 180;
// Floors are this tall, and so is the walk mask.
constexpr int kFloorHeight = 460;
constexpr double kPi = std::numbers::pi;

// A fixed-seed generator: the standard distributions differ between libraries, this does not.
class Rng {
public:
    // The seed is the whole state, so equal seeds give equal sequences.
    explicit Rng(uint64_t seed) : m_state(seed) {}
    uint64_t Next()
    {
        // Each call advances the state by a fixed step and scrambles a copy of it with two
        // xor-shift-and-multiply rounds and a final xor-shift. Only the returned value is
        // scrambled, never the stored state.
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits and multiplies by 1/2^53, which gives a value in [0, 1) that a double
    // holds exactly.
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform between lo and hi, including lo and excluding hi.
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    // Takes the raw value modulo n, so n must be positive. Every random tone pick below goes
    // through this, so an empty tone list is not allowed.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }

private:
    uint64_t m_state;
};

// Fills the current path and outlines it in the fill's own darker shade: on a surface the house
// ink would shout over the furniture standing in front of it.
void FillShaded(cairo_t* cr, Rgb fill, double shade = 0.25, double width = 2.0)
{
    Source(cr, fill);
    // fill_preserve keeps the path so the stroke can outline the same shape. The stroke then
    // clears it, so each call uses up exactly the path built before it.
    cairo_fill_preserve(cr);
    Source(cr, Shade(fill, shade));
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// Draws a motif reaching `reach` pixels either side of x, and again a width to the side where it
// crosses an edge.
template <class Draw>
void AtWrapped(double x, double reach, Draw&& draw)
{
    // Draws at most three copies: the original, one a width to the right if the motif pokes past
    // the left edge, and one a width to the left if it pokes past the right edge. Example: x =
    // 1270 with reach 20 draws at 1270 and at -10.
    draw(x);
    if (x - reach < 0) draw(x + kWidth);
    if (x + reach > kWidth) draw(x - kWidth);
}

using Pattern = std::function<void(Canvas&)>;

// ---------------------------------------------------------------------------------------------
// Motifs

void Flower(cairo_t* cr, double x, double y, double r, int petals, Rgb petal, Rgb centre, double turn)
{
    // Each petal is an oval 0.55 r out along angle a, turned to point along it. Each one is filled
    // and outlined on its own, so later petals lie over earlier ones.
    for (int k = 0; k < petals; ++k) {
        const double a = turn + 2 * kPi * k / petals;
        // Flowers with more than six petals get narrower ovals, 0.2 r across instead of 0.32 r.
        Oval(cr, x + std::cos(a) * r * 0.55, y + std::sin(a) * r * 0.55, r * 0.5, r * (petals > 6 ? 0.2 : 0.32), a);
        FillShaded(cr, petal);
    }
    // A new sub-path keeps the arc from being joined by a line to any leftover current point. The
    // centre disc comes last, over the inner ends of the petals.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r * 0.3, 0, 2 * kPi);
    FillShaded(cr, centre);
}

// A pointed leaf from (x, y) along `angle`.
void Leaf(cairo_t* cr, double x, double y, double length, double angle, Rgb colour)
{
    // Half-width of the leaf at its widest. The two curves bulge out to -w and +w on either side
    // of the midline.
    const double w = length * 0.38;
    // The translate and rotate apply only while the path is built. Cairo fixes path coordinates
    // when they are added, so restoring before the fill keeps the leaf in place while its outline
    // uses the plain transform.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, 0, 0);
    cairo_curve_to(cr, length * 0.3, -w, length * 0.75, -w * 0.8, length, 0);
    cairo_curve_to(cr, length * 0.75, w * 0.8, length * 0.3, w, 0, 0);
    cairo_close_path(cr);
    cairo_restore(cr);
    FillShaded(cr, colour);
    // The midrib is built the same way and runs from 12% to 80% of the length, so it stops short
    // of both ends.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, length * 0.12, 0);
    cairo_line_to(cr, length * 0.8, 0);
    cairo_restore(cr);
    Source(cr, Shade(colour, 0.25));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

void Tulip(cairo_t* cr, double x, double y, double size, Rgb bloom, Rgb stem)
{
    // Stem and leaves below the cup.
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x, y + size * 1.1);
    Source(cr, Shade(stem, 0.15));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // Negative angles point upward in cairo's y-down space, so the two leaves rise up-right and
    // up-left near the foot of the stem.
    Leaf(cr, x, y + size * 1.05, size * 0.7, -kPi / 3, stem);
    Leaf(cr, x, y + size * 0.95, size * 0.6, -2 * kPi / 3, stem);
    // The cup's top edge zigzags through three tips: the outer ones 0.45 size above y and the
    // centre one 0.5 above. Two curves then round the sides down to a base 0.18 size below y. The
    // cup is drawn after the stem, so it covers the stem's top end.
    const double w = size * 0.42;
    cairo_move_to(cr, x - w, y - size * 0.45);
    cairo_line_to(cr, x - w * 0.45, y - size * 0.2);
    cairo_line_to(cr, x, y - size * 0.5);
    cairo_line_to(cr, x + w * 0.45, y - size * 0.2);
    cairo_line_to(cr, x + w, y - size * 0.45);
    cairo_curve_to(cr, x + w, y, x + w * 0.6, y + size * 0.18, x, y + size * 0.18);
    cairo_curve_to(cr, x - w * 0.6, y + size * 0.18, x - w, y, x - w, y - size * 0.45);
    cairo_close_path(cr);
    FillShaded(cr, bloom);
}

void Rose(cairo_t* cr, double x, double y, double r, Rgb bloom)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
    FillShaded(cr, bloom);
    // The folds of the petals as arcs winding inwards.
    Source(cr, Shade(bloom, 0.3));
    cairo_set_line_width(cr, 2);
    // The three fold arcs shrink from 0.75 r to 0.53 r to 0.31 r. Each starts 0.6π further round
    // and spans 1.2π, and their centres are nudged right and left in turn.
    for (int k = 0; k < 3; ++k) {
        const double rr = r * (0.75 - 0.22 * k);
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + (k % 2 ? -1 : 1) * r * 0.06, y, rr, kPi * (0.1 + 0.6 * k), kPi * (1.3 + 0.6 * k));
        cairo_stroke(cr);
    }
}

void StarPath(cairo_t* cr, double x, double y, double outer, double inner, double turn)
{
    // Builds ten vertices that alternate between outer and inner radius, π/5 apart, starting
    // straight up at -π/2 plus turn. Only the path is built; the caller chooses how to paint it.
    for (int k = 0; k < 10; ++k) {
        const double a = turn - kPi / 2 + kPi * k / 5;
        const double r = k % 2 ? inner : outer;
        if (k == 0)
            cairo_move_to(cr, x + std::cos(a) * r, y + std::sin(a) * r);
        else
            cairo_line_to(cr, x + std::cos(a) * r, y + std::sin(a) * r);
    }
    cairo_close_path(cr);
}

// ---------------------------------------------------------------------------------------------
// Pattern families

Pattern Plain(uint32_t colour)
{
    return [=](Canvas& c) { c.Fill(Hex(colour)); };
}

struct Band {
    uint32_t colour;
    // Band thickness in pixels. It must be positive, because the drawing loop advances only by
    // these widths.
    int width;
};

// Bands repeating across the width (vertical stripes) or down the height.
Pattern Stripes(std::vector<Band> bands, bool vertical = true)
{
    return [=](Canvas& c) {
        cairo_t* cr = c.cr();
        const int extent = vertical ? c.Width() : c.Height();
        // Draws whole repeats of the band list until the start passes the edge, so the last repeat
        // may run past the canvas. The list must not be empty or the loop never advances. Example:
        // {40, 40} repeats every 80 pixels, 16 times across 1280.
        for (int at = 0; at < extent;) {
            for (const Band& b : bands) {
                Source(cr, Hex(b.colour));
                if (vertical)
                    cairo_rectangle(cr, at, 0, b.width, c.Height());
                else
                    cairo_rectangle(cr, 0, at, c.Width(), b.width);
                cairo_fill(cr);
                at += b.width;
            }
        }
    };
}

// Dots on a grid whose every other row is shifted half a pitch.
Pattern Dots(uint32_t base, std::vector<uint32_t> colours, double diameter, int pitchX, int pitchY)
{
    return [=](Canvas& c) {
        cairo_t* cr = c.cr();
        c.Fill(Hex(base));
        const double r = diameter / 2;
        // Rows continue while the previous row's centre is still inside, which draws one row past
        // the last visible one. Example: pitchY 60 on a 180-high wall gives rows at 30, 90, 150
        // and 210.
        for (int j = 0; pitchY / 2.0 + (j - 1) * pitchY < c.Height(); ++j) {
            const double y = pitchY / 2.0 + j * pitchY;
            for (int i = 0; i < kWidth / pitchX; ++i) {
                // Odd rows shift by half a pitch, which puts their last dot on the right edge.
                // With pitch 80 and i = 15 the dot is at x = 1280, and AtWrapped also draws it at
                // 0.
                const double x = pitchX / 2.0 + i * pitchX + (j % 2) * pitchX / 2.0;
                // The colour index steps by one along a row and by two per row. colours must not
                // be empty.
                const Rgb colour = Hex(colours[(i + 2 * j) % colours.size()]);
                // The reach adds 2 pixels beyond the radius to cover the outline stroke.
                AtWrapped(x, r + 2, [&](double xx) {
                    cairo_new_sub_path(cr);
                    cairo_arc(cr, xx, y, r, 0, 2 * kPi);
                    FillShaded(cr, colour, 0.12);
                });
            }
        }
    };
}

// A lattice of motifs, every other row shifted half a pitch; the motif gets its place, the lattice
// cell and a generator of its own for small variations.
using Motif = std::function<void(cairo_t*, double x, double y, int i, int j, Rng&)>;

Pattern Lattice(uint32_t base, int pitchX, int pitchY, double reach, uint64_t seed, Motif motif)
{
    return [=](Canvas& c) {
        cairo_t* cr = c.cr();
        c.Fill(Hex(base));
        // The generator is built inside the closure, so every run replays the same sequence. It
        // advances once per cell in row-then-column order, so changing the pitch or the row count
        // changes the variations of every later cell.
        Rng rng(seed);
        // Continues one row past the last row whose centre lies within reach below the bottom
        // edge. Motifs centred under the canvas that reach up into it are therefore drawn.
        for (int j = 0; pitchY / 2.0 + (j - 1) * pitchY < c.Height() + reach; ++j) {
            const double y = pitchY / 2.0 + j * pitchY;
            for (int i = 0; i < kWidth / pitchX; ++i) {
                const double x = pitchX / 2.0 + i * pitchX + (j % 2) * pitchX / 2.0;
                // One generator state per motif so both wrapped copies are the same picture.
                Rng own(rng.Next());
                AtWrapped(x, reach, [&](double xx) {
                    // The copy is needed because the motif advances the generator it is given. The
                    // second wrapped draw must start from the same state as the first.
                    Rng copy = own;
                    motif(cr, xx, y, i, j, copy);
                });
            }
        }
    };
}

// Points scattered with a least distance between them, measured around the seam.
std::vector<std::pair<double, double>> Scatter(int height, double spacing, int count, uint64_t seed)
{
    Rng rng(seed);
    std::vector<std::pair<double, double>> points;
    // Dart throwing with up to 40 tries per wanted point. Candidates that land too close are
    // dropped, never moved. The result can hold fewer than count points when the spacing is too
    // large for the area, and it is empty when count is zero or less.
    for (int tries = 0; tries < count * 40 && static_cast<int>(points.size()) < count; ++tries) {
        // y stays 0.4 spacing away from the top and bottom. x covers the full width because the
        // distance test handles the seam.
        const double x = rng.Range(0, kWidth), y = rng.Range(spacing * 0.4, height - spacing * 0.4);
        bool clear = true;
        for (const auto& [px, py] : points) {
            double dx = std::abs(px - x);
            // The horizontal distance is taken the short way round the seam, so points at x = 10
            // and x = 1270 are 20 apart, not 1260.
            dx = std::min(dx, kWidth - dx);
            // Squared distances are compared, so no square root is needed.
            if (dx * dx + (py - y) * (py - y) < spacing * spacing) {
                clear = false;
                break;
            }
        }
        if (clear) points.emplace_back(x, y);
    }
    return points;
}

Pattern Scattered(uint32_t base, double spacing, int count, double reach, uint64_t seed, Motif motif)
{
    return [=](Canvas& c) {
        c.Fill(Hex(base));
        // This generator gets a different seed from the one Scatter uses for placement, so the
        // per-motif variations come from a separate stream.
        Rng rng(seed ^ 0x5EED);
        int n = 0;
        for (const auto& [x, y] : Scatter(c.Height(), spacing, count, seed)) {
            Rng own(rng.Next());
            const double yy = y;
            // The motif receives the scatter index as i and 0 as j.
            const int k = n++;
            AtWrapped(x, reach, [&](double xx) {
                Rng copy = own;
                motif(c.cr(), xx, yy, k, 0, copy);
            });
        }
    };
}

// Translucent bands both ways: where they cross the colour deepens, as in woven checks.
struct CheckBand {
    uint32_t colour;
    // offset is where the band first starts within each period, on both axes; width is its
    // thickness.
    int offset, width;
    // The opacity of one pass. A crossing receives two passes.
    double alpha;
};

Pattern Checks(uint32_t base, int period, std::vector<CheckBand> bands)
{
    return [=](Canvas& c) {
        cairo_t* cr = c.cr();
        c.Fill(Hex(base));
        for (const CheckBand& b : bands) {
            Source(cr, Hex(b.colour), b.alpha);
            // All vertical strips of one band share a path and a single fill, so they never darken
            // each other. The horizontal strips are filled separately, so at a crossing the colour
            // composites twice. Example: alpha 0.45 on white covers 45% alone and 1 − 0.55² ≈ 70%
            // at a crossing.
            for (int x = b.offset; x < c.Width(); x += period) cairo_rectangle(cr, x, 0, b.width, c.Height());
            cairo_fill(cr);
            Source(cr, Hex(b.colour), b.alpha);
            for (int y = b.offset; y < c.Height(); y += period) cairo_rectangle(cr, 0, y, c.Width(), b.width);
            cairo_fill(cr);
        }
    };
}

// Diamonds of `first` on a ground of `second`, point to point.
Pattern Harlequin(uint32_t first, uint32_t second, int width, int height)
{
    return [=](Canvas& c) {
        cairo_t* cr = c.cr();
        c.Fill(Hex(second));
        // Each diamond is centred on a grid point (i·width, j·height) with half-diagonals of
        // width/2 and height/2. Neighbours meet tip to tip and the ground shows between them. Rows
        // continue to one row past the bottom.
        for (int j = 0; j * height <= c.Height() + height; ++j) {
            // i runs up to kWidth/width inclusive. The diamond at x = 0 is cut in half by the left
            // edge, and the one at x = kWidth supplies the matching half on the right.
            for (int i = 0; i <= kWidth / width; ++i) {
                const double x = i * width, y = j * height;
                cairo_move_to(cr, x, y - height / 2.0);
                cairo_line_to(cr, x + width / 2.0, y);
                cairo_line_to(cr, x, y + height / 2.0);
                cairo_line_to(cr, x - width / 2.0, y);
                cairo_close_path(cr);
            }
        }
        // All diamonds form one path, which is filled and outlined in a single call.
        FillShaded(cr, Hex(first), 0.15);
    };
}

// Rectangular pieces set in grout: bricks, tiles, checkerboards and slabs.
struct Blocks {
    // Must not be empty. Tones are picked by position or by the generator.
    std::vector<uint32_t> tones = {};
    // The grout fills the whole canvas first and shows through the gaps.
    uint32_t grout = 0;
    // The pitch of one piece; each row holds kWidth / width pieces.
    int width = 80, height = 40;
    // gap is the grout between pieces, split half on each side. radius rounds the corners.
    double gap = 4, radius = 2;
    // When set, odd rows shift by half a piece.
    bool offsetRows = false;
    bool alternate = false;  // tones in turn along rows and columns (checkerboards); else at random
    double bevel = 0;        // a darker lower edge this deep
    bool gloss = false;      // a light stroke inside the top edge
    // Called after each piece is painted, with the piece's rectangle and tone.
    std::function<void(cairo_t*, double x, double y, double w, double h, Rgb tone)> decor = nullptr;
    uint64_t seed = 1;
};

Pattern BlockPattern(Blocks b)
{
    return [=](Canvas& c) {
        cairo_t* cr = c.cr();
        c.Fill(Hex(b.grout));
        Rng rng(b.seed);
        // Rows stop once a row would start at or below the bottom. A partly visible last row is
        // still drawn whole.
        for (int j = 0; j * b.height < c.Height(); ++j) {
            const double y = j * b.height;
            const double shift = b.offsetRows && j % 2 ? b.width / 2.0 : 0;
            for (int i = 0; i < kWidth / b.width; ++i) {
                // When tones alternate, the index is (i + j) modulo the count. Random tones are
                // drawn once per piece before wrapping, so both wrapped copies get the same tone.
                const size_t t = b.alternate ? static_cast<size_t>(i + j) % b.tones.size()
                                             : static_cast<size_t>(rng.Below(static_cast<int>(b.tones.size())));
                const Rgb tone = Hex(b.tones[t]);
                // Each painted piece is gap smaller than its pitch on each axis and centred in it,
                // which leaves gap/2 of grout on every side. With gap 4, an 80 × 30 pitch gives 76
                // × 26 pieces.
                const double h = b.height - b.gap, w = b.width - b.gap;
                // With offset rows, one piece is centred exactly on kWidth: width 80, shift 40 and
                // i = 15 give a centre of 1280. AtWrapped repaints it at 0, so both halves appear.
                AtWrapped(shift + i * b.width + b.width / 2.0, b.width / 2.0, [&](double cx) {
                    const double x = cx - w / 2, top = y + b.gap / 2;
                    // The bevel paints the full piece in a darker shade, then paints the tone over
                    // all of it except the bottom bevel pixels. That leaves a dark lower edge.
                    if (b.bevel > 0) {
                        c.RoundedRect(x, top, w, h, b.radius);
                        Source(cr, Shade(tone, 0.16));
                        cairo_fill(cr);
                        c.RoundedRect(x, top, w, h - b.bevel, b.radius);
                    } else {
                        c.RoundedRect(x, top, w, h, b.radius);
                    }
                    Source(cr, tone);
                    cairo_fill(cr);
                    if (b.gloss) {
                        // The gloss line runs 4 pixels below the top, from just inside the rounded
                        // corner to 45% of the piece width.
                        cairo_move_to(cr, x + b.radius + 3, top + 4);
                        cairo_line_to(cr, x + w * 0.45, top + 4);
                        Source(cr, Light(tone, 0.55));
                        cairo_set_line_width(cr, 3);
                        cairo_stroke(cr);
                    }
                    if (b.decor) b.decor(cr, x, top, w, h, tone);
                });
            }
        }
    };
}

// Bricks and stone blocks in stretcher bond, each with a darker lower edge.
Pattern Bricks(std::vector<uint32_t> tones, uint32_t mortar, int width, int height, uint64_t seed)
{
    // Radius and bevel scale with the brick. An 80 × 30 brick gets a 2.5-pixel radius and a bevel
    // of about 4.3 pixels.
    return BlockPattern({.tones = std::move(tones),
                         .grout = mortar,
                         .width = width,
                         .height = height,
                         .gap = 5,
                         .radius = width / 32.0,
                         .offsetRows = true,
                         .bevel = height / 7.0,
                         .seed = seed});
}

struct TileLook {
    bool offsetRows = false;
    bool glazed = true;  // a glint along the top; unglazed tiles take a darker lower edge instead
    std::function<void(cairo_t*, double x, double y, double w, double h, Rgb tone)> decor = nullptr;
};

Pattern Tiles(std::vector<uint32_t> tones, uint32_t grout, int width, int height, uint64_t seed, TileLook look = {})
{
    // Glazed tiles get the gloss line and no bevel. Unglazed ones get a 3-pixel bevel and no
    // gloss.
    return BlockPattern({.tones = std::move(tones),
                         .grout = grout,
                         .width = width,
                         .height = height,
                         .gap = 4,
                         .radius = 4,
                         .offsetRows = look.offsetRows,
                         .bevel = look.glazed ? 0.0 : 3.0,
                         .gloss = look.glazed,
                         .decor = look.decor,
                         .seed = seed});
}

Pattern Checkerboard(uint32_t first, uint32_t second, int width, int height)
{
    // The grout colour is the first tone and there is no gap, so the grout fill never shows.
    // Alternating two tones gives (i + j) mod 2. The alternation continues across the seam only
    // when kWidth / width is even, as 1280 / 80 = 16 is.
    return BlockPattern(
        {.tones = {first, second}, .grout = first, .width = width, .height = height, .gap = 0, .radius = 0, .alternate = true});
}

// Boards running up the picture, each a column of pieces of random lengths with a grain.
struct Boards {
    // Must not be empty. tones[0] also colours the gaps between boards.
    std::vector<uint32_t> tones = {};
    int width = 64;
    int minLength = 150, maxLength = 320;  // a piece of maxLength or more runs the full height
    uint64_t seed = 1;
    // The number of grain lines drawn on each piece.
    int grain = 2;
};

Pattern BoardPattern(Boards b)
{
    return [=](Canvas& c) {
        cairo_t* cr = c.cr();
        Rng rng(b.seed);
        // Columns start at 0 and step by width, so no column crosses the seam and no wrapping is
        // needed.
        for (int i = 0; i < kWidth / b.width; ++i) {
            const double x = i * b.width;
            // Full-height pieces start at 0. Otherwise the first piece starts up to maxLength
            // above the top, which staggers the joints between columns. Walls (height 180) with
            // maxLength 1000 get one board per column; floors (460) with the default 320 get
            // pieces of 150 to 320.
            double y = b.maxLength >= c.Height() ? 0 : -rng.Range(0, b.maxLength);
            while (y < c.Height()) {
                const double length = b.maxLength >= c.Height() ? c.Height() : rng.Range(b.minLength, b.maxLength);
                const Rgb tone = Hex(b.tones[rng.Below(static_cast<int>(b.tones.size()))]);
                cairo_rectangle(cr, x, y, b.width, length);
                Source(cr, tone);
                cairo_fill(cr);
                // Grain: long, slightly wavering lines, and now and then a knot.
                cairo_set_line_width(cr, 1.6);
                Source(cr, Shade(tone, 0.14));
                // Every piece draws its random values in a fixed order. Changing the grain count
                // therefore changes the tones, lengths and knots of every later piece.
                for (int g = 0; g < b.grain; ++g) {
                    const double gx = x + b.width * (0.2 + 0.6 * (g + rng.Unit()) / b.grain);
                    const double wob = rng.Range(-5, 5);
                    // Grain stops 10 pixels short of each end of the piece.
                    cairo_move_to(cr, gx, y + 10);
                    cairo_curve_to(cr, gx + wob, y + length * 0.33, gx - wob, y + length * 0.66, gx + wob * 0.4,
                                   y + length - 10);
                    cairo_stroke(cr);
                }
                // Roughly one piece in four gets a knot in the middle part of the board.
                if (rng.Unit() < 0.25) {
                    Oval(cr, x + rng.Range(b.width * 0.3, b.width * 0.7), y + length * rng.Range(0.3, 0.7), 5, 9);
                    Source(cr, Shade(tone, 0.2));
                    cairo_fill(cr);
                }
                // The joint with the next piece.
                cairo_move_to(cr, x, y + length);
                cairo_line_to(cr, x + b.width, y + length);
                Source(cr, Shade(tone, 0.35));
                cairo_set_line_width(cr, 2);
                cairo_stroke(cr);
                y += length;
            }
            // The gap between boards, darker than any board.
            cairo_rectangle(cr, x, 0, 2, c.Height());
            Source(cr, Shade(Hex(b.tones[0]), 0.45));
            cairo_fill(cr);
            // A light translucent line right beside the dark one gives the edge of each board a
            // highlight.
            cairo_rectangle(cr, x + 2, 0, 2, c.Height());
            Source(cr, Light(Hex(b.tones[0]), 0.25), 0.6);
            cairo_fill(cr);
        }
    };
}

// Irregular stones in rows of uneven height, each row of stones of uneven width closing around the
// seam.
struct Stones {
    // Must not be empty.
    std::vector<uint32_t> tones = {};
    uint32_t ground = 0;
    // The range of row heights.
    double minHeight = 60, maxHeight = 90;
    // The number of stones per row, both bounds included.
    int minPerRow = 8, maxPerRow = 11;
    // jitter moves each corner by up to this many pixels on each axis.
    double gap = 6, radius = 10, jitter = 6;
    uint64_t seed = 1;
};

Pattern StonePattern(Stones s)
{
    return [=](Canvas& c) {
        cairo_t* cr = c.cr();
        c.Fill(Hex(s.ground));
        Rng rng(s.seed);
        // The first row starts up to half the minimum height above the top. Rows are added until
        // one starts at or below the bottom.
        for (double y = -rng.Range(0, s.minHeight / 2); y < c.Height();) {
            const double h = rng.Range(s.minHeight, s.maxHeight);
            const int n = s.minPerRow + rng.Below(s.maxPerRow - s.minPerRow + 1);
            std::vector<double> weights(static_cast<size_t>(n));
            double total = 0;
            // Weights between 0.7 and 1.3 are normalised below, so the widths in a row add up to
            // exactly kWidth and the row ends where it began, one width over.
            for (double& w : weights) total += (w = rng.Range(0.7, 1.3));
            // Each row starts at a random x, so the joints do not line up from row to row.
            double x = rng.Range(0, kWidth);
            for (double w : weights) {
                // Example: a weight of 1.2 in a row whose weights total 10 gives 1.2 / 10 × 1280 =
                // 153.6 pixels.
                const double width = w / total * kWidth;
                const Rgb tone = Hex(s.tones[rng.Below(static_cast<int>(s.tones.size()))]);
                // Corner offsets make each stone a little crooked.
                double d[8];
                // d holds an x and a y offset for each corner, in the order top-left, top-right,
                // bottom-right, bottom-left.
                for (double& v : d) v = rng.Range(-s.jitter, s.jitter);
                const double left = x + s.gap / 2, right = x + width - s.gap / 2;
                const double top = y + s.gap / 2, bottom = y + h - s.gap / 2;
                const double mid = (left + right) / 2;
                // mid can pass kWidth because the row starts at a random x. fmod folds it back,
                // and dx then shifts every corner by the same amount, so the copy drawn at cx
                // keeps its shape.
                AtWrapped(std::fmod(mid, kWidth), width / 2 + s.jitter,
                          [&](double cx) {
                              const double dx = cx - mid;
                              const double r = s.radius;
                              // Each corner is rounded by a curve whose two control points both
                              // sit on the jittered corner. The straight edges stop radius short
                              // of it.
                              cairo_move_to(cr, left + dx + d[0] + r, top + d[1]);
                              cairo_line_to(cr, right + dx + d[2] - r, top + d[3]);
                              cairo_curve_to(cr, right + dx + d[2], top + d[3], right + dx + d[2], top + d[3],
                                             right + dx + d[2], top + d[3] + r);
                              cairo_line_to(cr, right + dx + d[4], bottom + d[5] - r);
                              cairo_curve_to(cr, right + dx + d[4], bottom + d[5], right + dx + d[4],
                                             bottom + d[5], right + dx + d[4] - r, bottom + d[5]);
                              cairo_line_to(cr, left + dx + d[6] + r, bottom + d[7]);
                              cairo_curve_to(cr, left + dx + d[6], bottom + d[7], left + dx + d[6], bottom + d[7],
                                             left + dx + d[6], bottom + d[7] - r);
                              cairo_line_to(cr, left + dx + d[0], top + d[1] + r);
                              cairo_curve_to(cr, left + dx + d[0], top + d[1], left + dx + d[0], top + d[1],
                                             left + dx + d[0] + r, top + d[1]);
                              cairo_close_path(cr);
                              FillShaded(cr, tone, 0.22);
                              // A light edge where the light from the top left catches the stone.
                              cairo_move_to(cr, left + dx + d[0] + r, top + d[1] + 4);
                              cairo_line_to(cr, left + dx + d[0] + (right - left) * 0.5, top + d[1] + 4 + d[3] * 0.2);
                              Source(cr, Light(tone, 0.4));
                              cairo_set_line_width(cr, 3);
                              cairo_stroke(cr);
                          });
                x += width;
            }
            y += h;
        }
    };
}

// Small marks scattered over a plain ground: the pile of a carpet, the speckle of stone.
void Speckle(Canvas& c, Rgb base, int count, double minR, double maxR, double alpha, uint64_t seed)
{
    cairo_t* cr = c.cr();
    Rng rng(seed);
    const Rgb dark = Shade(base, 0.12), light = Light(base, 0.35);
    // Each mark is dark or light with even odds, in shades fixed from base, and is drawn at alpha
    // over whatever lies beneath.
    for (int k = 0; k < count; ++k) {
        const double x = rng.Range(0, kWidth), y = rng.Range(0, c.Height()), r = rng.Range(minR, maxR);
        const Rgb tone = rng.Unit() < 0.5 ? dark : light;
        AtWrapped(x, r, [&](double xx) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, xx, y, r, 0, 2 * kPi);
            Source(cr, tone, alpha);
            cairo_fill(cr);
        });
    }
}

Pattern Carpet(uint32_t colour, uint64_t seed)
{
    return [=](Canvas& c) {
        const Rgb base = Hex(colour);
        c.Fill(base);
        // Draws 6000 marks of radius 1 to 2.2 at alpha 0.35.
        Speckle(c, base, 6000, 1.0, 2.2, 0.35, seed);
    };
}

// Marble slabs, each with its own clouds and veins, so nothing crosses a joint or the seam.
Pattern Marble(uint32_t base, uint32_t vein, uint32_t cloud, uint64_t seed)
{
    return [=](Canvas& c) {
        cairo_t* cr = c.cr();
        c.Fill(Hex(base));
        Rng rng(seed);
        // Four 320-pixel slabs span 1280, so no slab crosses the seam.
        constexpr double kSlabW = 320, kSlabH = 230;
        for (int j = 0; j * kSlabH < c.Height(); ++j) {
            for (int i = 0; i < kWidth / kSlabW; ++i) {
                const double sx = i * kSlabW, sy = j * kSlabH;
                cairo_save(cr);
                cairo_rectangle(cr, sx, sy, kSlabW, kSlabH);
                // save and restore remove the clip again before the next slab.
                cairo_clip(cr);
                // Six translucent clouds per slab, placed anywhere within it and turned by up to
                // 0.6 radians.
                for (int k = 0; k < 6; ++k) {
                    const double rx = rng.Range(50, 120);
                    Oval(cr, sx + rng.Range(0, kSlabW), sy + rng.Range(0, kSlabH), rx, rx * rng.Range(0.3, 0.6),
                            rng.Range(-0.6, 0.6));
                    Source(cr, Hex(cloud), 0.4);
                    cairo_fill(cr);
                }
                // Veins wander across the slab on a slant; some fork.
                const double slant = rng.Range(0.3, 0.7) * (rng.Unit() < 0.5 ? -1 : 1);
                for (int k = 0; k < 3; ++k) {
                    double x = sx - 10, y = sy + rng.Range(-40, kSlabH + 40), angle = slant;
                    std::vector<std::pair<double, double>> points = {{x, y}};
                    while (x < sx + kSlabW + 20 && points.size() < 40) {
                        // A random walk in 18-pixel steps. Each turn adds up to 0.3 radians of
                        // noise and pulls 30% of the way back toward slant, so a vein wanders but
                        // keeps its direction. The walk starts 10 pixels left of the slab and ends
                        // 20 past its right edge, or at 40 points.
                        angle += rng.Range(-0.3, 0.3) + (slant - angle) * 0.3;
                        x += 18 * std::cos(angle);
                        y += 18 * std::sin(angle);
                        points.emplace_back(x, y);
                    }
                    // Each vein is stroked twice. The first pass is a wide faint halo (7 px, alpha
                    // 0.22). The second is a sharp line at alpha 0.75, 2.2 px wide for the first
                    // vein and 1.4 px for the others.
                    for (int pass = 0; pass < 2; ++pass) {
                        const size_t fork = points.size() / 2;
                        for (size_t p = 0; p < points.size(); ++p) {
                            if (p == 0)
                                cairo_move_to(cr, points[p].first, points[p].second);
                            else
                                cairo_line_to(cr, points[p].first, points[p].second);
                        }
                        // The fork leaves from the middle point. Because y grows downward, -slant
                        // sends the fork upward when the vein slopes down and downward when it
                        // slopes up.
                        cairo_move_to(cr, points[fork].first, points[fork].second);
                        cairo_rel_line_to(cr, 40, -slant * 60);
                        cairo_rel_line_to(cr, 30, -slant * 20);
                        Source(cr, Hex(vein), pass == 0 ? 0.22 : 0.75);
                        cairo_set_line_width(cr, pass == 0 ? 7 : k == 0 ? 2.2 : 1.4);
                        cairo_stroke(cr);
                    }
                }
                cairo_restore(cr);
            }
        }
        // Joint lines are drawn after all the slabs, outside any clip, and stroked in one call.
        Source(cr, Shade(Hex(base), 0.18), 0.8);
        cairo_set_line_width(cr, 2);
        for (int x = 0; x < kWidth; x += static_cast<int>(kSlabW)) {
            // Drawn at x + 1, the 2-pixel line covers columns x to x + 2, so the line at 0 lies
            // wholly on the canvas.
            cairo_move_to(cr, x + 1, 0);
            cairo_line_to(cr, x + 1, c.Height());
        }
        for (double y = kSlabH; y < c.Height(); y += kSlabH) {
            cairo_move_to(cr, 0, y);
            cairo_line_to(cr, kWidth, y);
        }
        cairo_stroke(cr);
    };
}

// Hexagonal tiles, pointy side up, in rows shifted by half a tile.
Pattern Hexagons(std::vector<uint32_t> tones, uint32_t grout, double width)
{
    return [=](Canvas& c) {
        cairo_t* cr = c.cr();
        c.Fill(Hex(grout));
        // A pointy-topped hexagon of circumradius r is r√3 across its flats, so r = width/√3 makes
        // neighbours in a row touch. Rows sit 1.5 r apart. Example: width 64 gives r ≈ 36.95 and
        // rows about 55.4 apart.
        const double r = width / std::sqrt(3.0), rowStep = r * 1.5, gap = 3;
        for (int j = 0; (j - 1) * rowStep < c.Height(); ++j) {
            for (int i = 0; i < kWidth / width; ++i) {
                const double x = i * width + (j % 2) * width / 2, y = j * rowStep;
                // The index i·7 + j·3 mixes tones across both rows and columns. tones must not be
                // empty.
                const Rgb tone = Hex(tones[static_cast<size_t>(i * 7 + j * 3) % tones.size()]);
                // Even rows have a tile centred at x = 0, half off the left edge, and AtWrapped
                // also draws it at 1280.
                AtWrapped(x, width / 2, [&](double xx) {
                    for (int k = 0; k < 6; ++k) {
                        const double a = -kPi / 2 + kPi * k / 3;
                        // Vertices are pulled in by gap from the full radius, which leaves grout
                        // between tiles.
                        const double px = xx + std::cos(a) * (r - gap), py = y + std::sin(a) * (r - gap);
                        if (k == 0)
                            cairo_move_to(cr, px, py);
                        else
                            cairo_line_to(cr, px, py);
                    }
                    cairo_close_path(cr);
                    Source(cr, tone);
                    cairo_fill(cr);
                });
            }
        }
    };
}

// Overlapping round scales in rows, each row laid over the one above.
Pattern Scales(std::vector<uint32_t> tones, uint32_t ground, double width)
{
    return [=](Canvas& c) {
        cairo_t* cr = c.cr();
        c.Fill(Hex(ground));
        const double r = width / 2;
        for (int j = 0; (j - 2) * r * 0.5 < c.Height(); ++j) {
            for (int i = 0; i < kWidth / width; ++i) {
                // Rows are a quarter width apart and start one radius above the top. Each later
                // row is drawn over the earlier ones, so only the lower part of each scale stays
                // visible.
                const double x = i * width + (j % 2) * r, y = j * r * 0.5 - r;
                const Rgb tone = Hex(tones[static_cast<size_t>(j) % tones.size()]);
                AtWrapped(x, r + 2, [&](double xx) {
                    cairo_new_sub_path(cr);
                    cairo_arc(cr, xx, y, r - 1, 0, 2 * kPi);
                    FillShaded(cr, tone, 0.18);
                    cairo_new_sub_path(cr);
                    // With y growing downward, 0.2π to 0.8π is the lower arc, which is the part of
                    // the scale left uncovered.
                    cairo_arc(cr, xx, y, r * 0.6, kPi * 0.2, kPi * 0.8);
                    Source(cr, Light(tone, 0.45));
                    cairo_set_line_width(cr, 3);
                    cairo_stroke(cr);
                });
            }
        }
    };
}

// Grass: mown bands with tufts of blades, and whatever grows among them.
Pattern Grass(uint32_t colour, double bandContrast, int tufts, uint64_t seed, Motif extra, int extras)
{
    return [=](Canvas& c) {
        cairo_t* cr = c.cr();
        const Rgb base = Hex(colour);
        c.Fill(base);
        const int bands = 6;
        // Bands 1, 3 and 5 of the six are lightened. Their rectangles share one path and a single
        // fill.
        for (int k = 1; k < bands; k += 2) {
            cairo_rectangle(cr, 0, k * c.Height() / static_cast<double>(bands), kWidth,
                            c.Height() / static_cast<double>(bands));
        }
        Source(cr, Light(base, bandContrast));
        cairo_fill(cr);
        Rng rng(seed);
        cairo_set_line_width(cr, 2.5);
        for (int k = 0; k < tufts; ++k) {
            // y runs 14 pixels past the bottom because blades grow 14 pixels upward. Tufts rooted
            // just below the edge still show their tips.
            const double x = rng.Range(0, kWidth), y = rng.Range(0, c.Height() + 14);
            const Rgb tone = rng.Unit() < 0.6 ? Shade(base, 0.22) : Light(base, 0.3);
            const double lean = rng.Range(-3, 3);
            AtWrapped(x, 12, [&](double xx) {
                // Three blades start 4 pixels apart and curve up and outward, all leaning by the
                // same amount. The two side blades end 3 pixels lower than the middle one.
                for (int b = -1; b <= 1; ++b) {
                    cairo_move_to(cr, xx + b * 4, y);
                    cairo_curve_to(cr, xx + b * 5, y - 6, xx + b * 8 + lean, y - 10, xx + b * 9 + lean, y - 14 + std::abs(b) * 3);
                }
                Source(cr, tone);
                cairo_stroke(cr);
            });
        }
        if (extra) {
            int n = 0;
            // Extras are placed 70 pixels apart using their own Scatter seed. Each extra's
            // variations come from the tuft generator, which has already gone through every tuft,
            // so changing the tuft count changes how every extra looks.
            for (const auto& [x, y] : Scatter(c.Height(), 70, extras, seed + 1)) {
                Rng own(rng.Next());
                const int k = n++;
                const double yy = y;
                AtWrapped(x, 30, [&](double xx) {
                    Rng copy = own;
                    extra(cr, xx, yy, k, 0, copy);
                });
            }
        }
    };
}

// ---------------------------------------------------------------------------------------------
// The catalogues

void Skirting(Canvas& c)
{
    cairo_t* cr = c.cr();
    // The strip covers the bottom 14 pixels, with a 3-pixel line at its top and another at the
    // bottom.
    const double top = c.Height() - 14;
    cairo_rectangle(cr, 0, top, kWidth, 14);
    Source(cr, Hex(0xF4EEE6));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, top, kWidth, 3);
    Source(cr, Hex(0xD9CFC4));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, c.Height() - 3, kWidth, 3);
    Source(cr, Hex(0xCFC4B8));
    cairo_fill(cr);
}

Motif PetalFlower(std::vector<uint32_t> petals, uint32_t centre, uint32_t leaf, double size, int count)
{
    // turn is drawn once. It sets the flower's rotation and, scaled by 0.3, the tilt of both
    // leaves. The leaves are drawn first so the flower covers their bases.
    return [=](cairo_t* cr, double x, double y, int i, int j, Rng& rng) {
        const double turn = rng.Range(0, kPi);
        Leaf(cr, x + size * 0.3, y + size * 0.3, size * 0.9, turn * 0.3 + 0.4, Hex(leaf));
        Leaf(cr, x - size * 0.3, y + size * 0.25, size * 0.8, kPi - 0.5 - turn * 0.3, Hex(leaf));
        // The petal colour cycles with i + j.
        Flower(cr, x, y, size * 0.6, count, Hex(petals[static_cast<size_t>(i + j) % petals.size()]), Hex(centre), turn);
    };
}

// A light diamond in the middle of a tile.
void DiamondInset(cairo_t* cr, double x, double y, double w, double h, Rgb tone)
{
    const double cx = x + w / 2, cy = y + h / 2;
    // The half-diagonal is a fixed 16 pixels, whatever the tile size.
    cairo_move_to(cr, cx, cy - 16);
    cairo_line_to(cr, cx + 16, cy);
    cairo_line_to(cr, cx, cy + 16);
    cairo_line_to(cr, cx - 16, cy);
    cairo_close_path(cr);
    FillShaded(cr, Light(tone, 0.6), 0.1);
}

// A four-petalled medallion, with corner quarters that join their neighbours' into rounds.
void Medallion(cairo_t* cr, double x, double y, double w, double h, Rgb)
{
    // The tile tone is not used; the medallion's colours are fixed.
    const double cx = x + w / 2, cy = y + h / 2;
    const Rgb blue = Hex(0x5E8FC7);
    for (int k = 0; k < 4; ++k) {
        const double a = kPi / 2 * k;
        // Petals sit 18 pixels out horizontally and 14 vertically, each oval turned to point along
        // its own direction.
        Oval(cr, cx + std::cos(a) * 18, cy + std::sin(a) * 14, 16, 10, a);
        FillShaded(cr, blue, 0.2);
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, 8, 0, 2 * kPi);
    FillShaded(cr, Hex(0xF4C95D), 0.2);
    cairo_save(cr);
    // Clipping to the tile turns the four corner discs into quarters. save and restore drop the
    // clip again afterwards.
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    for (int k = 0; k < 4; ++k) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, k % 2 ? x + w : x, k / 2 ? y + h : y, 18, 0, 2 * kPi);
    }
    Source(cr, Hex(0x9CBDE3));
    cairo_fill(cr);
    cairo_restore(cr);
}

const std::vector<Pattern>& Wallpapers()
{
    // Built once on the first call, through function-local static initialisation, and shared after
    // that. Entry N-1 is sprite sWall_N, so inserting or reordering entries renumbers every later
    // wallpaper.
    static const std::vector<Pattern> patterns = {
        // White first: the recolour tool tints it to any colour.
        Plain(0xFFFFFF),
        // Plain pastels.
        Plain(0xF8D7DF), Plain(0xFCE3CC), Plain(0xFBF0C2), Plain(0xD3F0DF), Plain(0xD2E6F7), Plain(0xE3D9F3),
        Plain(0xDDE7CF), Plain(0xE6E3EA),
        // Stripes.
        Stripes({{0xF6C9D4, 40}, {0xFFF7F8, 40}}),
        Stripes({{0xB9D7F2, 80}, {0xFFFFFF, 48}}),
        Stripes({{0xCBEBD9, 56}, {0xF9F6EC, 56}, {0x9FD4B8, 8}, {0xF9F6EC, 8}}),
        Stripes({{0xD8C8F0, 80}, {0xFBF8FF, 32}, {0xEDE4FA, 48}}),
        Stripes({{0xFBE7A1, 32}, {0xFFFDF3, 32}}),
        Stripes({{0xF7CFB6, 36}, {0xFFF6EE, 36}}, false),
        // Polka dots.
        Dots(0xF8D3DC, {0xFFFFFF}, 36, 80, 60),
        Dots(0xFFFFFF, {0xF28B8B}, 32, 80, 60),
        Dots(0x4B5A8C, {0xFFFFFF}, 30, 64, 60),
        Dots(0xD3F0DF, {0xFBE08A}, 50, 128, 90),
        Dots(0xECE4F8, {0xF4A6B8, 0x9ACBEA, 0xF8D57E, 0xA9DDB9}, 34, 80, 60),
        // Florals.
        Lattice(0xFFF8EE, 160, 90, 60, 21, PetalFlower({0xF4A7B9, 0xF6C1CC}, 0xF7D46B, 0x9CCB9A, 48, 5)),
        Scattered(0xCFE5F7, 80, 60, 30, 22,
                  [](cairo_t* cr, double x, double y, int i, int, Rng& rng) {
                      Flower(cr, x, y, rng.Range(26, 32), 8, Hex(0xFFFFFF), Hex(0xF6C94C), rng.Range(0, kPi));
                  }),
        Lattice(0xDDE7CF, 128, 90, 40, 23,
                [](cairo_t* cr, double x, double y, int i, int j, Rng&) {
                    Tulip(cr, x, y - 14, 34, Hex((i + j) % 2 ? 0xEF7F8F : 0xF4A4C0), Hex(0x7DB77E));
                }),
        [](Canvas& c) {
            // Climbing vines: a wavy stem every 160 pixels with leaves on alternate sides.
            cairo_t* cr = c.cr();
            c.Fill(Hex(0xFCE6D4));
            for (int i = 0; i < kWidth / 160; ++i) {
                // Stems sit at 80 + 160 i and sway 14 pixels either side with a 90-pixel period,
                // which makes two full waves down a 180-pixel wall.
                const double x0 = 80 + i * 160.0;
                cairo_move_to(cr, x0, 0);
                for (int y = 0; y <= c.Height(); y += 6) cairo_line_to(cr, x0 + 14 * std::sin(2 * kPi * y / 90), y);
                Source(cr, Hex(0x86B889));
                cairo_set_line_width(cr, 4);
                cairo_stroke(cr);
                for (int k = 0; k * 45 < c.Height(); ++k) {
                    // Leaves and flowers take x from the same sine as the stem, so they sit on it.
                    // Leaves come every 45 pixels on alternating sides, flowers every 90.
                    const double y = 22 + k * 45.0, x = x0 + 14 * std::sin(2 * kPi * y / 90);
                    Leaf(cr, x, y, 34, k % 2 ? kPi + 0.6 : -0.6, Hex(k % 2 ? 0x9ACF9C : 0xB4DBA8));
                }
                for (int k = 0; k * 90 < c.Height(); ++k) {
                    const double y = 45 + k * 90.0, x = x0 + 14 * std::sin(2 * kPi * y / 90);
                    Flower(cr, x, y, 16, 5, Hex(0xF7B36F), Hex(0xFFE9A8), 0.3 * k);
                }
            }
        },
        Lattice(0xE8DDF6, 128, 90, 45, 25,
                [](cairo_t* cr, double x, double y, int i, int j, Rng& rng) {
                    Leaf(cr, x + 14, y + 10, 30, 0.5 + rng.Range(-0.2, 0.2), Hex(0x9FCBA0));
                    Leaf(cr, x - 14, y + 8, 28, kPi - 0.5, Hex(0x9FCBA0));
                    Rose(cr, x, y, 20, Hex((i + j) % 3 ? 0xF29CB2 : 0xE9767F));
                }),
        // Checks.
        Checks(0xFFFFFF, 80, {{0xF29CB2, 0, 40, 0.45}}),
        Checks(0xFFFFFF, 64, {{0x86B6E6, 0, 32, 0.45}}),
        Checks(0xDDEBD5, 128, {{0x6E9A72, 0, 64, 0.45}, {0xFFFFFF, 88, 8, 0.6}}),
        Harlequin(0xFCE29A, 0xFFF6DA, 80, 90),
        // Brick.
        Bricks({0xD4735E, 0xC9654F, 0xDB8470, 0xBF5E4B}, 0xEADFD6, 80, 30, 30),
        Bricks({0xFBF8F3, 0xF3EEE7, 0xF7F3EC}, 0xDAD3CB, 80, 30, 31),
        Bricks({0xB9B6C2, 0xA9A6B3, 0xC5C2CC}, 0x8D8998, 80, 30, 32),
        Bricks({0xEAD8B4, 0xE2CDA3, 0xF0E1C3}, 0xCDBB98, 128, 45, 33),
        // Wood panelling.
        BoardPattern({.tones = {0xE8CA9C, 0xE2C190, 0xEDD2A8}, .width = 64, .maxLength = 1000, .seed = 34}),
        BoardPattern({.tones = {0x8B5E43, 0x83573D, 0x93664A}, .width = 80, .maxLength = 1000, .seed = 35}),
        [](Canvas& c) {
            // Wainscot: painted wall over a chair rail and raised panels.
            cairo_t* cr = c.cr();
            c.Fill(Hex(0xD7E8D9));
            const double rail = 70;
            cairo_rectangle(cr, 0, rail, kWidth, c.Height() - rail);
            Source(cr, Hex(0xFAF7F1));
            cairo_fill(cr);
            for (int i = 0; i < kWidth / 128; ++i) {
                // Ten panels, one per 128-pixel bay, each 100 wide. On a 180-pixel wall they run
                // from 90 to 150, ending above the 14-pixel skirting.
                c.RoundedRect(i * 128 + 14, rail + 20, 100, c.Height() - rail - 50, 4);
                FillShaded(cr, Hex(0xF2EDE4), 0.12);
                cairo_move_to(cr, i * 128 + 20, rail + 26);
                cairo_line_to(cr, i * 128 + 108, rail + 26);
                Source(cr, Hex(0xFFFFFF));
                cairo_set_line_width(cr, 3);
                cairo_stroke(cr);
            }
            // The rail is drawn last, over the join between the paint and the panelling.
            cairo_rectangle(cr, 0, rail - 6, kWidth, 12);
            FillShaded(cr, Hex(0xEFE8DC), 0.15);
        },
        [](Canvas& c) {
            // Board and batten in a soft blue-grey.
            cairo_t* cr = c.cr();
            c.Fill(Hex(0xC9D6E3));
            for (int i = 0; i < kWidth / 128; ++i) {
                cairo_rectangle(cr, i * 128 + 54, 0, 20, c.Height());
                FillShaded(cr, Hex(0xBCCADA), 0.1);
                cairo_move_to(cr, i * 128 + 57, 0);
                cairo_line_to(cr, i * 128 + 57, c.Height());
                Source(cr, Hex(0xDDE6EF));
                cairo_set_line_width(cr, 3);
                cairo_stroke(cr);
            }
            // The cap starts 2 pixels outside the canvas on the left, top and right, so only its
            // lower edge shows an outline.
            cairo_rectangle(cr, -2, -2, kWidth + 4, 16);
            FillShaded(cr, Hex(0xBCCADA), 0.1);
        },
        // Tiles.
        Tiles({0xFFFFFF, 0xF7F8FA}, 0xC9CDD6, 80, 30, 38, {.offsetRows = true}),
        Tiles({0x8FBDE6}, 0xF4F7FB, 64, 60, 39, {.decor = DiamondInset}),
        Scales({0xBFE6D3, 0xA8DCC3}, 0xE9F6EF, 64),
        // Stars.
        [](Canvas& c) {
            cairo_t* cr = c.cr();
            c.Fill(Hex(0x3E4C7E));
            Rng rng(41);
            // All the dots join one path and are filled once at alpha 0.8 after the loop.
            for (const auto& point : Scatter(c.Height(), 42, 120, 41)) {
                const double x = point.first, y = point.second;
                const double r = rng.Range(1.5, 3);
                AtWrapped(x, r, [&](double xx) {
                    cairo_new_sub_path(cr);
                    cairo_arc(cr, xx, y, r, 0, 2 * kPi);
                });
            }
            Source(cr, Hex(0xDCE3F5), 0.8);
            cairo_fill(cr);
            for (int j = 0; j < 2; ++j) {
                for (int i = 0; i < 10; ++i) {
                    // Two rows of ten stars, 128 pixels apart, with the second row shifted by 64.
                    // At j = 1, i = 9 the star lands at x = 1280, and AtWrapped repaints it at 0.
                    const double x = 64 + i * 128.0 + j * 64, y = 45 + j * 90.0;
                    // The turn cycles through seven values from -0.24 to 0.24 radians. For
                    // example, i = 0, j = 0 gives (0 − 3) × 0.08 = -0.24.
                    const double turn = ((i * 5 + j * 3) % 7 - 3) * 0.08;
                    AtWrapped(x, 24, [&](double xx) {
                        StarPath(cr, xx, y, 22, 9.5, turn);
                        FillShaded(cr, Hex(0xF8D26A), 0.2);
                    });
                }
            }
        },
        Lattice(0xF9DCE4, 128, 60, 24, 42,
                [](cairo_t* cr, double x, double y, int i, int j, Rng&) {
                    // Star size alternates with the checker parity of the cell, and the tilt steps
                    // through five values from -0.24 to 0.24.
                    StarPath(cr, x, y, (i + j) % 2 ? 20 : 16, (i + j) % 2 ? 8.5 : 7, ((i + 2 * j) % 5 - 2) * 0.12);
                    FillShaded(cr, Hex(0xFFFFFF), 0.12);
                }),
    };
    return patterns;
}

const std::vector<Pattern>& Floors()
{
    // The same numbering rule applies: entry N-1 is sprite sFloor_N.
    static const std::vector<Pattern> patterns = {
        // White carpet first: the recolour tool tints it to any colour.
        Carpet(0xFFFFFF, 1),
        // Carpets in colours.
        Carpet(0xE9DAC1, 2), Carpet(0xC8C6D0, 3), Carpet(0xF2C4CE, 4), Carpet(0xB9D4EE, 5), Carpet(0xBEDFC0, 6),
        Carpet(0xD5C7EC, 7), Carpet(0xC75A63, 8),
        // Wooden boards in several tones.
        BoardPattern({.tones = {0xE9CB9B, 0xE3C28E, 0xEED3A8}, .seed = 9}),
        BoardPattern({.tones = {0xDBA565, 0xD49C5B, 0xE0AD70}, .seed = 10}),
        BoardPattern({.tones = {0xA8744D, 0x9F6B45, 0xB07D55}, .width = 80, .seed = 11}),
        BoardPattern({.tones = {0x7A5440, 0x714C39, 0x825B46}, .width = 80, .seed = 12}),
        BoardPattern({.tones = {0xBDB5AB, 0xB4ACA2, 0xC5BEB4}, .seed = 13}),
        BoardPattern({.tones = {0xF1EBE2, 0xEAE3D8, 0xF5F0E8}, .seed = 14}),
        [](Canvas& c) {
            // Parquet: square blocks of four boards, laid crosswise in turn.
            cairo_t* cr = c.cr();
            // Each 128-pixel block holds four 32-pixel boards. Blocks where (i + j) is odd lie
            // across, and with ten blocks per row the alternation continues across the seam.
            const double block = 128, board = block / 4;
            const Rgb tones[3] = {Hex(0xD9A463), Hex(0xCF9958), Hex(0xE2B071)};
            for (int j = 0; j * block < c.Height(); ++j) {
                for (int i = 0; i < kWidth / block; ++i) {
                    const bool across = (i + j) % 2 != 0;
                    for (int k = 0; k < 4; ++k) {
                        if (across)
                            cairo_rectangle(cr, i * block, j * block + k * board, block, board);
                        else
                            cairo_rectangle(cr, i * block + k * board, j * block, board, block);
                        // The tone (3i + 5j + k) mod 3 varies the boards within a block and
                        // between blocks.
                        FillShaded(cr, tones[(i * 3 + j * 5 + k) % 3], 0.3);
                    }
                }
            }
        },
        // Tiles.
        Tiles({0xFFFFFF, 0xF8F8FA}, 0xCFD2DA, 80, 64, 16),
        Tiles({0xD98563, 0xD27B59, 0xDE8E6E}, 0xEFE3D6, 80, 64, 17, {.glazed = false}),
        Tiles({0xFBFAF6}, 0xD6D9E2, 128, 92, 18, {.glazed = false, .decor = Medallion}),
        Hexagons({0xC7E8D8, 0xB5E0CC, 0xD6EFE3}, 0xF5F7F4, 64),
        Tiles({0x9EA3B0, 0x969BA8, 0xA7ACB8}, 0x80859A, 160, 115, 20),
        // Checkerboards.
        Checkerboard(0x4A4458, 0xF6F1E7, 80, 64),
        Checkerboard(0xF2A7B8, 0xFFFFFF, 80, 64),
        Harlequin(0x8CC7B0, 0xF7FBF8, 128, 92),
        // Marble.
        Marble(0xF5F3F0, 0xA7A3B3, 0xE6E2EA, 24),
        Marble(0xB9B8C3, 0x6E6A7D, 0xCBCAD4, 25),
        Marble(0x3E6B5A, 0xD6E8DF, 0x325849, 26),
        // Stone.
        StonePattern({.tones = {0xC9C0B2, 0xBFB5A6, 0xD3CBBE, 0xB8AE9F}, .ground = 0x8F8676, .seed = 27}),
        // Cobbles: small rounded stones in many rows; slate: large flat slabs.
        StonePattern({.tones = {0xA9A6AE, 0x9C99A3, 0xB6B3BA, 0x8F8C97}, .ground = 0x6E6A75, .minHeight = 40,
                      .maxHeight = 52, .minPerRow = 18, .maxPerRow = 24, .radius = 14, .jitter = 3, .seed = 28}),
        StonePattern({.tones = {0x6F7A8A, 0x66707F, 0x788394, 0x5F6877}, .ground = 0x464D59, .minHeight = 90,
                      .maxHeight = 130, .minPerRow = 6, .maxPerRow = 8, .gap = 5, .radius = 3, .jitter = 4,
                      .seed = 29}),
        // Grass.
        Grass(0x7CBF6A, 0.08, 2600, 30, nullptr, 0),
        Grass(0x8CC56F, 0.05, 2200, 31,
              [](cairo_t* cr, double x, double y, int i, int, Rng& rng) {
                  static const uint32_t petals[] = {0xFFFFFF, 0xFFF3A6, 0xF7B8C9};
                  // The petal colour is chosen by the scatter index i mod 3.
                  Flower(cr, x, y, rng.Range(15, 19), 6, Hex(petals[i % 3]), Hex(0xF4C542), rng.Range(0, kPi));
              },
              60),
        Grass(0x5FA356, 0.06, 2800, 32,
              [](cairo_t* cr, double x, double y, int, int, Rng& rng) {
                  // Clover: three round leaves.
                  const double turn = rng.Range(0, 2 * kPi);
                  // Three round leaves, 9 pixels out at 120° steps from a random turn, each
                  // outlined on its own.
                  for (int k = 0; k < 3; ++k) {
                      const double a = turn + 2 * kPi * k / 3;
                      cairo_new_sub_path(cr);
                      cairo_arc(cr, x + std::cos(a) * 9, y + std::sin(a) * 9, 9, 0, 2 * kPi);
                      FillShaded(cr, Hex(0x86C77A), 0.25);
                  }
              },
              50),
    };
    return patterns;
}

// The number after the prefix: "sWall_07" is 7; 0 when the rest is not a number.
int Number(const std::string& name, const std::string& prefix)
{
    // Rejects names that are not longer than the prefix, so a bare "sWall_" gives 0.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
    int n = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        // The n > 1000 test runs before the next digit is added, so the largest value is 10009 and
        // the int cannot overflow. Longer numbers return 0.
        if (name[i] < '0' || name[i] > '9' || n > 1000) return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

void Surface(SpriteArt& out, int height, const std::function<void(Canvas&)>& draw)
{
    Canvas c(kWidth, height);
    draw(c);
    // out is reset to a default SpriteArt, which discards anything it held, and then receives
    // exactly one frame with a rectangular mask.
    out = SpriteArt{};
    out.width = kWidth;
    out.height = height;
    out.frames.push_back(c.ToImage());
    out.mask = Mask::Rectangle;
}

}  // namespace

bool DrawFinish(const gametables::Tables& tables, const std::string& name, SpriteArt& out)
{
    // Only sprites listed with family "finish" are drawn. Anything else returns false and leaves
    // out untouched.
    const bool listed = std::any_of(tables.sprites.begin(), tables.sprites.end(), [&](const gametables::Sprite& s) {
        return s.name == name && s.family == "finish";
    });
    if (!listed) return false;
    if (name == "sFloorWalk") {
        // Only a mask: the whole floor is walkable ground.
        Surface(out, kFloorHeight, [](Canvas& c) { c.Fill(Hex(0xFFFFFF)); });
        return true;
    }
    const auto& walls = Wallpapers();
    const auto& floors = Floors();
    // Numbers are 1-based. Numbers that are out of range or cannot be parsed fall through to the
    // final false.
    if (int n = Number(name, "sWall_"); n >= 1 && n <= static_cast<int>(walls.size())) {
        Surface(out, kWallHeight, [&](Canvas& c) {
            walls[static_cast<size_t>(n - 1)](c);
            // The skirting is painted after the wallpaper, over its bottom 14 pixels.
            Skirting(c);
        });
        return true;
    }
    if (int n = Number(name, "sFloor_"); n >= 1 && n <= static_cast<int>(floors.size())) {
        // Floors get no skirting, and the pattern is passed to Surface directly.
        Surface(out, kFloorHeight, floors[static_cast<size_t>(n - 1)]);
        return true;
    }
    return false;
}

}  // namespace art
