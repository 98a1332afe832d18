/*
 * Answers whether a point, rectangle, ellipse, segment, skeleton or other instance touches an
 * instance. Each test rejects on the instance's bounding box, the marked or deferred-destroy flags
 * and a collision sprite with frames before it hands over to the separating-axis tests for
 * rotated-rectangle sprites, the installed skeleton hooks, or the sprite's exact per-pixel tests.
 * g_Collision_Compatibility_Mode is read by all of them: it widens box edges by a pixel and
 * changes how shapes are rounded and which exact test runs. Every test refreshes the box through
 * Maybe_Compute_BoundingBox first, except Collision_Instance when refresh is false.
 */
#include "instance/collision.h"

#include <algorithm>
#include <cmath>
#include "instance/sat.h"
#include "script/profiler.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

// When true, box edges become inclusive whole pixels, rectangle shapes are rounded before the
// exact tests, box overlap alone decides non-precise rectangle and instance tests, and instance
// pairs use OrigPreciseCollision.
bool g_Collision_Compatibility_Mode = false;
// Every hook starts null; each caller checks its hook and answers false when it is missing, except
// the sprite hook in Collision_Skeleton, whose absence answers true.
SkeletonCollisionHooks g_SkeletonCollision;

namespace {

// An instance carrying either flag fails every point, shape and instance test that checks these
// bits.
constexpr uint32_t kGone = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DESTROY_DEFERRED;

// Edge allowances: compatibility boxes are whole pixels with inclusive right and bottom edges.
float EPoint()
{
    // Added to the box's right and bottom edges for point, ellipse and segment tests: with 1, box
    // 0..10 accepts x = 10 and rejects 11; with -0.00001 a point at the right edge, or within
    // 0.00001 of it, is already outside.
    return g_Collision_Compatibility_Mode ? 1.0f : -0.00001f;
}

float EBox()
{
    // Allowance for rectangle and instance tests: 0 makes boxes that only share an edge miss, 1
    // lets them meet in compatibility mode.
    return g_Collision_Compatibility_Mode ? 1.0f : 0.0f;
}

// Rounded to even; a coordinate beyond any pixel (or not a number) stays beyond.
int Whole(float v)
{
    // nearbyint follows the current rounding mode, so under the default 2.5 becomes 2 and 3.5
    // becomes 4. A NaN fails both comparisons and lands on -1000000000, and values past 1e9 either
    // way are clamped so the int cast cannot overflow.
    const float r = std::nearbyint(v);
    return r > -1e9f ? (r < 1e9f ? static_cast<int>(r) : 1000000000) : -1000000000;
}

float WholeF(float v)
{
    return static_cast<float>(Whole(v));
}

// The overlap of two ranges must survive rounding to whole pixels.
bool OverlapSurvivesRounding(float lo1, float lo2, float hi1, float hi2)
{
    // Each end is rounded at its half pixel: for ranges 10.4..12 and 10.2..10.6 the overlap
    // 10.4..10.6 gives floor(10.9) = 10 and floor(11.1) = 11, so it survives; an overlap of
    // 10.4..10.45 gives 10 and 10 and is dropped.
    return std::floor(std::max(lo1, lo2) + 0.5f) != std::floor(std::min(hi1, hi2) + 0.5f);
}

bool HasFrames(const CSprite* s)
{
    // A missing sprite, or one with no frames, collides with nothing.
    return s != nullptr && s->m_numb > 0;
}

int Frame(const CInstance* i)
{
    // The float image index is truncated toward zero, so 2.7 selects frame 2.
    return static_cast<int>(i->i_imageindex);
}

// The skeleton's exact test applies: no mask, a usable skeleton, and a skeleton-kind sprite.
bool UsesSkeleton(const CInstance* i)
{
    // A mask overrides the skeleton, so any instance with a mask index set goes through sprite
    // tests instead.
    if (i->m_pSkeletonAnimation == nullptr || i->i_maskindex != -1) return false;
    const CSprite* s = Sprite_Data(i->i_spriteindex);
    return s != nullptr && s->m_colcheck == SPRITE_COLLISION_SKELETON && g_SkeletonCollision.usable != nullptr &&
           g_SkeletonCollision.usable(i->m_pSkeletonAnimation);
}

}  // namespace

bool InEll(const float rect[4], float x, float y)
{
    // rx and ry are half the width and height; the point is scaled into unit-circle space around
    // the centre, in double, and the boundary counts as inside. For rect {0,0,10,4}, (10,2) gives
    // 1 + 0 and is inside, while (9,3.5) gives 0.64 + 0.5625 and is outside.
    const float rx = (rect[2] - rect[0]) * 0.5f, ry = (rect[3] - rect[1]) * 0.5f;
    const float cx = rect[0] + rx, cy = rect[1] + ry;
    const double dx = (static_cast<double>(x) - cx) / rx, dy = (static_cast<double>(y) - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

CSprite* CollisionSprite(const CInstance* instance)
{
    // Any non-negative mask index wins over the sprite index.
    return Sprite_Data(instance->i_maskindex >= 0 ? instance->i_maskindex : instance->i_spriteindex);
}

bool CInstance::Collision_Point(float px, float py, bool precise)
{
    // The box is brought up to date first because every rejection below reads i_bbox.
    Maybe_Compute_BoundingBox(true);
    const float e = EPoint();
    // The left and top edges are inclusive; the right and bottom edges are moved by EPoint.
    if (px >= i_bbox[2] + e || i_bbox[0] > px || py >= i_bbox[3] + e || i_bbox[1] > py) return false;
    if ((m_Instflags & kGone) != 0) return false;
    CSprite* sprite = CollisionSprite(this);
    if (!HasFrames(sprite)) return false;
    // Rotated-rectangle sprites are decided by the separating-axis test whether or not precise is
    // set.
    if (sprite->m_colcheck == SPRITE_COLLISION_ROTATED_RECT) return SeparatingAxisCollisionPoint(this, px, py);
    // A sprite that collides by its skeleton answers with the skeleton's polygons.
    if (precise && UsesSkeleton(this))
        return g_SkeletonCollision.point != nullptr &&
               g_SkeletonCollision.point(m_pSkeletonAnimation, i_imageindex, i_x, i_y, i_imagescalex, i_imagescaley,
                                         i_imageangle, px, py);
    // Reached when the skeleton test did not apply: an imprecise query, or a sprite that is not
    // precise, is answered by the box.
    if (!precise || sprite->m_colcheck != SPRITE_COLLISION_PRECISE) return true;
    // An unmasked skeleton instance whose sprite is precise rather than skeleton-kind failed
    // UsesSkeleton above, yet still asks the skeleton's point hook here.
    if (m_pSkeletonAnimation != nullptr && i_maskindex < 0) {
        return g_SkeletonCollision.point != nullptr &&
               g_SkeletonCollision.point(m_pSkeletonAnimation, i_imageindex, i_x, i_y, i_imagescalex, i_imagescaley,
                                         i_imageangle, px, py);
    }
    // Position and point are rounded with Whole so the sprite test works on whole pixels; scales
    // and angle pass unrounded.
    return sprite->PreciseCollisionPoint(Frame(this), i_bbox, Whole(i_x), Whole(i_y), i_imagescalex, i_imagescaley,
                                         i_imageangle, Whole(px), Whole(py));
}

bool CInstance::Collision_Rectangle(float x1, float y1, float x2, float y2, bool precise)
{
    Maybe_Compute_BoundingBox(true);
    // Corners may come in any order; the box rejection uses the normalised bounds while the
    // separating-axis test receives the corners as given.
    const float minx = std::min(x1, x2), maxx = std::max(x1, x2), miny = std::min(y1, y2), maxy = std::max(y1, y2);
    const float e = EBox();
    // Unlike the point test, each box edge is compared with the rectangle's far side, so any
    // overlap of the two boxes passes.
    if (minx >= i_bbox[2] + e || i_bbox[0] > maxx || miny >= i_bbox[3] + e || i_bbox[1] > maxy) return false;
    if ((m_Instflags & kGone) != 0) return false;
    CSprite* sprite = CollisionSprite(this);
    if (!HasFrames(sprite)) return false;
    if (sprite->m_colcheck == SPRITE_COLLISION_ROTATED_RECT && !SeparatingAxisCollisionBox(this, x1, y1, x2, y2))
        return false;
    // The exact test runs only when the instance carries INSTANCE_FLAG_SHAPE_TEST; otherwise the
    // boxes decide even for a precise query.
    if (precise && (m_Instflags & INSTANCE_FLAG_SHAPE_TEST) != 0) {
        float rect[4] = {minx, miny, maxx, maxy};
        if (g_Collision_Compatibility_Mode) {
            // Compatibility mode snaps the rectangle to whole pixels with Whole before either
            // exact test.
            for (float& v : rect) v = WholeF(v);
        }
        if (UsesSkeleton(this)) {
            return g_SkeletonCollision.rectangle != nullptr &&
                   g_SkeletonCollision.rectangle(m_pSkeletonAnimation, i_imageindex, i_x, i_y, i_imagescalex,
                                                 i_imagescaley, i_imageangle, rect[0], rect[1], rect[2], rect[3]);
        }
        return sprite->PreciseCollisionRectangle(Frame(this), i_bbox, Whole(i_x), Whole(i_y), i_imagescalex,
                                                 i_imagescaley, i_imageangle, rect);
    }
    // Without the exact test, compatibility mode accepts any box overlap; otherwise the overlap on
    // both axes must stay nonempty once rounded, as in OverlapSurvivesRounding.
    if (g_Collision_Compatibility_Mode) return true;
    return OverlapSurvivesRounding(minx, i_bbox[0], maxx, i_bbox[2]) &&
           OverlapSurvivesRounding(miny, i_bbox[1], maxy, i_bbox[3]);
}

bool CInstance::Collision_Ellipse(float x1, float y1, float x2, float y2, bool precise)
{
    Maybe_Compute_BoundingBox(true);
    const float minx = std::min(x1, x2), maxx = std::max(x1, x2), miny = std::min(y1, y2), maxy = std::max(y1, y2);
    const float e = EPoint();
    // Boxes are rejected as for a point, with EPoint on the right and bottom edges.
    if (minx >= i_bbox[2] + e || i_bbox[0] > maxx || miny >= i_bbox[3] + e || i_bbox[1] > maxy) return false;
    if ((m_Instflags & kGone) != 0) return false;
    // An ellipse that rounds to zero width or height, e.g. x1 = 3.2 and x2 = 2.9 both giving 3, is
    // tested as a rectangle.
    if (Whole(x1) == Whole(x2) || Whole(y1) == Whole(y2)) return Collision_Rectangle(x1, y1, x2, y2, precise);
    // R is the ellipse's box in whole pixels, used for the corner tests and the exact tests; the
    // centre below stays unrounded.
    const float R[4] = {WholeF(minx), WholeF(miny), WholeF(maxx), WholeF(maxy)};
    const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
    // If the centre lies within the instance box's column span or row span, the box overlap is
    // taken as contact; otherwise the box sits diagonally off the centre, its nearest point is a
    // corner, and one of its four corners must lie inside the ellipse.
    const bool centreAcross = (cx >= i_bbox[0] && cx <= i_bbox[2]) || (cy >= i_bbox[1] && cy <= i_bbox[3]);
    if (!centreAcross && !InEll(R, i_bbox[0], i_bbox[1]) && !InEll(R, i_bbox[0], i_bbox[3]) &&
        !InEll(R, i_bbox[2], i_bbox[1]) && !InEll(R, i_bbox[2], i_bbox[3]))
        return false;
    CSprite* sprite = CollisionSprite(this);
    if (!HasFrames(sprite)) return false;
    if (sprite->m_colcheck == SPRITE_COLLISION_ROTATED_RECT &&
        !SeparatingAxisCollisionEllipse(this, x1, y1, x2, y2))
        return false;
    if (!precise || (m_Instflags & INSTANCE_FLAG_SHAPE_TEST) == 0) return true;
    if (UsesSkeleton(this)) {
        // This hook gets the instance position rounded to whole pixels, while the other skeleton
        // hooks get it raw.
        return g_SkeletonCollision.ellipse != nullptr &&
               g_SkeletonCollision.ellipse(m_pSkeletonAnimation, i_imageindex, WholeF(i_x), WholeF(i_y),
                                           i_imagescalex, i_imagescaley, i_imageangle, R[0], R[1], R[2], R[3]);
    }
    return sprite->PreciseCollisionEllipse(Frame(this), i_bbox, Whole(i_x), Whole(i_y), i_imagescalex,
                                           i_imagescaley, i_imageangle, R);
}

bool CInstance::Collision_Line(float x1, float y1, float x2, float y2, bool precise)
{
    Maybe_Compute_BoundingBox(true);
    // R and B are the box's right and bottom edges already moved by EPoint; the clip below uses
    // them too.
    const float R = i_bbox[2] + EPoint(), B = i_bbox[3] + EPoint();
    if (std::min(x1, x2) >= R || i_bbox[0] > std::max(x1, x2) || std::min(y1, y2) >= B ||
        i_bbox[1] > std::max(y1, y2))
        return false;
    if ((m_Instflags & kGone) != 0) return false;
    float xa = x1, ya = y1, xb = x2, yb = y2;
    // Ends are ordered by x so that xa is the left end; each y travels with its x.
    if (x1 > x2) std::swap(xa, xb), std::swap(ya, yb);
    // Clipped to the box's columns before the vertical rejection.
    if (i_bbox[0] > xa) {
        // The left end slides along the segment's slope to the box's left edge; xb - xa is nonzero
        // here because that edge lies right of xa yet not right of xb. E.g. (0,0)-(10,10) against
        // left edge 4 becomes (4,4)-(10,10).
        ya += (yb - ya) * (i_bbox[0] - xa) / (xb - xa);
        xa = i_bbox[0];
    }
    if (xb > R) {
        // The same for the right end: with R = 8, (4,4)-(10,10) becomes (4,4)-(8,8).
        yb += (yb - ya) * (R - xb) / (xb - xa);
        xb = R;
    }
    // Only after clipping is this test sound: both clipped ends above the top, or both at or below
    // B, mean the segment passes over or under the box.
    if ((i_bbox[1] > ya && i_bbox[1] > yb) || (ya >= B && yb >= B)) return false;
    CSprite* sprite = CollisionSprite(this);
    if (!HasFrames(sprite)) return false;
    // The separating-axis and exact tests receive the clipped ends.
    if (sprite->m_colcheck == SPRITE_COLLISION_ROTATED_RECT && !SeparatingAxisCollisionLine(this, xa, ya, xb, yb))
        return false;
    if (!precise || (m_Instflags & INSTANCE_FLAG_SHAPE_TEST) == 0) return true;
    if (UsesSkeleton(this)) {
        return g_SkeletonCollision.line != nullptr &&
               g_SkeletonCollision.line(m_pSkeletonAnimation, i_imageindex, i_x, i_y, i_imagescalex, i_imagescaley,
                                        i_imageangle, xa, ya, xb, yb);
    }
    return sprite->PreciseCollisionLine(Frame(this), i_bbox, Whole(i_x), Whole(i_y), i_imagescalex, i_imagescaley,
                                        i_imageangle, Whole(xa), Whole(ya), Whole(xb), Whole(yb));
}

bool CInstance::Collision_Instance(CInstance* other, bool refresh)
{
    // An instance never collides with itself or with null.
    if (other == this || other == nullptr) return false;
    if ((m_Instflags & kGone) != 0 || (other->m_Instflags & kGone) != 0) return false;
    // An unmasked skeleton instance on either side hands the whole test to Collision_Skeleton with
    // precise set, before the profile scope and any box refresh.
    if (m_pSkeletonAnimation != nullptr && i_maskindex < 0) return Collision_Skeleton(other, true);
    if (other->m_pSkeletonAnimation != nullptr && other->i_maskindex < 0) return other->Collision_Skeleton(this, true);
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_Collision_Instance);
    // With refresh false both boxes are read as they stand; the placement callback in the query
    // code relies on this after moving self.
    if (refresh) {
        other->Maybe_Compute_BoundingBox(true);
        Maybe_Compute_BoundingBox(true);
    }
    const float e = EBox();
    const float* a = i_bbox;
    const float* b = other->i_bbox;
    if (b[0] >= a[2] + e || a[0] >= b[2] + e || b[1] >= a[3] + e || a[1] >= b[3] + e) return false;
    CSprite* s1 = CollisionSprite(this);
    CSprite* s2 = CollisionSprite(other);
    if (!HasFrames(s1) || !HasFrames(s2)) return false;
    const bool rotated = s1->m_colcheck == SPRITE_COLLISION_ROTATED_RECT || s2->m_colcheck == SPRITE_COLLISION_ROTATED_RECT;
    const bool precise = s1->m_colcheck == SPRITE_COLLISION_PRECISE || s2->m_colcheck == SPRITE_COLLISION_PRECISE;
    // The separating-axis test runs for any rotated rectangle, and for precise sprites only when
    // either instance is turned; unrotated precise pairs go straight to the per-pixel test.
    if ((rotated || (precise && (i_imageangle != 0.0f || other->i_imageangle != 0.0f))) &&
        !SeparatingAxisCollision(this, other))
        return false;
    if (precise) {
        // A member-function pointer picks the compatibility test or the current one; both take the
        // same arguments, with positions unrounded.
        auto test = g_Collision_Compatibility_Mode ? &CSprite::OrigPreciseCollision : &CSprite::PreciseCollision;
        return (s1->*test)(Frame(this), a, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, s2, Frame(other), b,
                           other->i_x, other->i_y, other->i_imagescalex, other->i_imagescaley, other->i_imageangle);
    }
    if (g_Collision_Compatibility_Mode) return true;
    return OverlapSurvivesRounding(a[0], b[0], a[2], b[2]) && OverlapSurvivesRounding(a[1], b[1], a[3], b[3]);
}

bool CInstance::Collision_Skeleton(CInstance* other, bool precise)
{
    // Only an unmasked skeleton instance can be this side; anything else answers false.
    if (m_pSkeletonAnimation == nullptr || i_maskindex >= 0) return false;
    Maybe_Compute_BoundingBox(true);
    other->Maybe_Compute_BoundingBox(true);
    const float e = EPoint();
    const float* a = i_bbox;
    const float* b = other->i_bbox;
    // This box is widened by EPoint, while the other box is always widened by a full pixel.
    if (b[0] >= a[2] + e || a[0] >= b[2] + 1.0f || b[1] >= a[3] + e || a[1] >= b[3] + 1.0f) return false;
    CSprite* s2 = CollisionSprite(other);
    // Only the other side needs frames; this side is represented by its skeleton.
    if (!HasFrames(s2)) return false;
    if (!precise) return true;
    const CSprite* s1 = CollisionSprite(this);
    const bool mine = s1 != nullptr && (s1->m_colcheck == SPRITE_COLLISION_PRECISE || UsesSkeleton(this));
    // If neither side has an exact shape, precise or skeleton, the box overlap decides.
    if (!mine && s2->m_colcheck != SPRITE_COLLISION_PRECISE && !UsesSkeleton(other)) return true;
    // Two skeleton shapes use the skeleton-against-skeleton hook; a missing hook means no contact.
    if (UsesSkeleton(other)) {
        return g_SkeletonCollision.skeleton != nullptr &&
               g_SkeletonCollision.skeleton(m_pSkeletonAnimation, i_imageindex, i_x, i_y, i_imagescalex,
                                            i_imagescaley, i_imageangle, other->m_pSkeletonAnimation,
                                            other->i_imageindex, other->i_x, other->i_y, other->i_imagescalex,
                                            other->i_imagescaley, other->i_imageangle);
    }
    // Without a skeleton-against-mask test the boxes decide.
    if (g_SkeletonCollision.sprite == nullptr) return true;
    return g_SkeletonCollision.sprite(m_pSkeletonAnimation, i_imageindex, i_x, i_y, i_imagescalex, i_imagescaley,
                                      i_imageangle, s2, b, Frame(other), other->i_x, other->i_y,
                                      other->i_imagescalex, other->i_imagescaley, other->i_imageangle);
}
