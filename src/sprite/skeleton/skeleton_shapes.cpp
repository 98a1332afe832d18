// A skeleton's polygons against shapes sampled pixel by pixel: ellipses and sprite masks.
#include <algorithm>
#include <cmath>
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/sprite.h"

namespace {

// Whole part of v kept inside the int range; NaN gives an empty span.
int Whole(float v)
{
    // v == v is false only for NaN, so NaN returns 0 here before it can reach the cast.
    if (!(v == v)) return 0;
    // Clamping to ±1e9 before the cast keeps infinities and huge values inside int; trunc rounds
    // toward zero, so 3.9 gives 3 and -2.7 gives -2.
    return static_cast<int>(std::clamp(std::trunc(v), -1.0e9f, 1.0e9f));
}

// The pixel span [first, last] of the bounds' box and the rectangle on one axis.
struct Span {
    // Both ends are inclusive, and first greater than last means no pixels at all.
    int first, last;
};
// Intersects [lo, hi] with [rlo, rhi] and truncates both ends; bounds 10.6..40.2 against a
// rectangle 20..100 give {20, 40}, and ranges that do not meet give first > last, so the caller's
// loop runs zero times.
Span Overlap(float lo, float hi, float rlo, float rhi)
{
    // Any NaN end gives {1, 0}, an empty span.
    if (!(lo == lo) || !(rlo == rlo) || !(hi == hi) || !(rhi == rhi)) return {1, 0};
    return {Whole(std::max(lo, rlo)), Whole(std::min(hi, rhi))};
}

// Half-open: 0 is inside and size is not; NaN fails both comparisons and so counts as outside.
bool InRange(float v, float size) { return v >= 0 && v < size; }

}  // namespace

// r is the ellipse's box as left, top, right, bottom; every integer pixel in the overlap of r and
// the skeleton bounds is tested against the ellipse, then the skeleton's box, then the bounding
// polygons, and the first pixel passing all three returns true.
bool CSkeletonInstance::EllipseCollision(float frame, float x, float y, float xs, float ys, float angle,
                                         const float r[4])
{
    // The skeleton is posed before m_pBounds and its position are read below.
    SetAnimationTransform(frame, x, y, xs, ys, angle, nullptr, nullptr);
    if (m_pBounds == nullptr || m_pBounds->count == 0 || m_pSpineSkeleton == nullptr) return false;
    const spSkeletonBounds& b = *m_pBounds;
    // For r = {0, 0, 10, 4} the centre is (5, 2) and the radii are 5 and 2; a zero radius makes ex
    // or ey infinite or NaN, which the ellipse test at the loop rejects, so a flat ellipse never
    // hits.
    const float cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2, rx = (r[2] - r[0]) / 2, ry = (r[3] - r[1]) / 2;
    const float w = b.maxX - b.minX, h = b.maxY - b.minY;
    const float sx = m_pSpineSkeleton->x, sy = m_pSpineSkeleton->y;
    // Unscaled and unturned (under 0.0001 degrees) poses take the cheaper box test.
    const bool plain = xs == 1 && ys == 1 && std::fabs(angle) < 0.0001f;
    // The angle is negated and turned from degrees into radians to undo the instance's rotation.
    const float rad = -angle * 3.14159265f / 180.0f, s = std::sin(rad), c = std::cos(rad);
    // Pixels outside the skeleton's unturned box are not tested against the polygons.
    auto inBox = [&](float i, float j) {
        // sx - (sx - b.minX) is b.minX, so with minX 10.2 and w 20 the offset is trunc(9.7) = 9
        // and i passes from 9 through 28.
        if (plain)
            return InRange(i - std::trunc(sx - (sx - b.minX) - 0.5f), w) &&
                   InRange(j - std::trunc(sy - (sy - b.minY) - 0.5f), h);
        // Turns the pixel about the skeleton origin (sx, sy) by the inverse angle, divides by the
        // scales and shifts by the origin's place in the box; a zero scale gives an infinite or
        // NaN value, which InRange rejects.
        return InRange(std::floor(((j - sy) * s + (i - sx) * c) / xs + (sx - b.minX)), w) &&
               InRange(std::floor(((j - sy) * c - (i - sx) * s) / ys + (sy - b.minY)), h);
    };
    const Span is = Overlap(b.minX, b.maxX, r[0], r[2]), js = Overlap(b.minY, b.maxY, r[1], r[3]);
    for (int i = is.first; i <= is.last; ++i) {
        for (int j = js.first; j <= js.last; ++j) {
            const float fi = static_cast<float>(i), fj = static_cast<float>(j);
            const float ex = (fi - cx) / rx, ey = (fj - cy) / ry;
            // The negated comparison also rejects NaN; the cheap tests come first so the polygon
            // test runs only on pixels that pass both.
            if (!(ex * ex + ey * ey <= 1) || !inBox(fi, fj)) continue;
            // A non-null result means some bounding polygon contains the pixel.
            if (spSkeletonBounds_containsPoint(m_pBounds, fi, fj) != nullptr) return true;
        }
    }
    return false;
}

// Pixels in the overlap of r and the skeleton bounds are mapped into the sprite's collision mask,
// placed at (sx, sy) with scales sxs, sys and angle sangle; the first pixel set in the mask and
// inside a skeleton polygon returns true.
bool CSkeletonInstance::SpriteCollision(float frame, float x, float y, float xs, float ys, float angle,
                                        const CSprite* sprite, const float r[4], int spriteFrame, float sx, float sy,
                                        float sxs, float sys, float sangle)
{
    // A sprite with no frames returns before the skeleton is posed.
    if (sprite == nullptr || sprite->m_numb <= 0) return false;
    SetAnimationTransform(frame, x, y, xs, ys, angle, nullptr, nullptr);
    if (m_pBounds == nullptr || m_pBounds->count == 0) return false;
    // The frame index goes through WrapFrame before the mask is looked up.
    const uint8_t* mask = sprite->GetMaskData(sprite->WrapFrame(spriteFrame));
    const spSkeletonBounds& b = *m_pBounds;
    // -0.017453292 is -π/180: degrees to radians with the sign flipped, to undo the sprite's
    // rotation.
    const float rad = sangle * -0.017453292f, s = std::sin(rad), c = std::cos(rad);
    const float width = static_cast<float>(sprite->m_width), height = static_cast<float>(sprite->m_height);
    const Span is = Overlap(b.minX, b.maxX, r[0], r[2]), js = Overlap(b.minY, b.maxY, r[1], r[3]);
    for (int i = is.first; i <= is.last; ++i) {
        for (int j = js.first; j <= js.last; ++j) {
            const float fi = static_cast<float>(i), fj = static_cast<float>(j);
            // World pixel to mask column: offset from the sprite position, turned back, divided by
            // the scale, shifted by the origin, then truncated; with no rotation, sxs 2, origin 8,
            // sx 100 and fi 110 give 8 + 10 / 2 = 13, and a value in (-1, 0) truncates to 0 and
            // counts as column 0.
            const float mx = std::trunc(static_cast<float>(sprite->m_xorigin) + ((fi - sx) * c + (fj - sy) * s) / sxs);
            const float my = std::trunc(static_cast<float>(sprite->m_yorigin) + ((fj - sy) * c - (fi - sx) * s) / sys);
            if (!InRange(mx, width) || !InRange(my, height)) continue;
            // Pixels unset in the mask are skipped before the costlier polygon test.
            if (!sprite->ColMaskSet(static_cast<int>(mx), static_cast<int>(my), mask)) continue;
            if (spSkeletonBounds_containsPoint(m_pBounds, fi, fj) != nullptr) return true;
        }
    }
    return false;
}
