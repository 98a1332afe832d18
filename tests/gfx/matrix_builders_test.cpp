// The matrix builders against hand-computed matrices and, where the arithmetic is not obvious,
// against values computed independently with numpy in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "gfx/matrix.h"

namespace {

vxMatrix Identity()
{
    vxMatrix m;
    m.SetIdentity();
    return m;
}

// Fills with a value no builder writes, so an element a builder forgets shows up.
vxMatrix Garbage()
{
    vxMatrix m;
    // 777 is a value that no builder writes.
    for (float& e : m.m) e = 777.0f;
    return m;
}

void ExpectNear(const vxMatrix& got, const vxMatrix& want, float tolerance, const char* what)
{
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], want.m[i], tolerance) << what << " element " << i;
}

void ExpectIdentical(const vxMatrix& got, const vxMatrix& want, const char* what)
{
    // A bitwise comparison, used only where the expected floats are exact; 0.0 and -0.0 would
    // count as different.
    EXPECT_EQ(std::memcmp(got.m, want.m, sizeof(got.m)), 0) << what;
}

// The row (x, y, z, 1) times the matrix.
void Transform(const vxMatrix& m, const float p[3], float out[4])
{
    // Row-vector convention: component c is the sum of p[k] * m[k * 4 + c] plus m[12 + c], so
    // translation lives in elements 12 to 14.
    for (int c = 0; c < 4; ++c) out[c] = p[0] * m.m[c] + p[1] * m.m[4 + c] + p[2] * m.m[8 + c] + m.m[12 + c];
}

TEST(MatrixProduct, RowByColumnAndTranspose)
{
    vxMatrix a, b;
    for (int i = 0; i < 16; ++i) {
        a.m[i] = static_cast<float>(i + 1);
        // b's entries range from -2 to 2, so every product and sum is a small integer and exact in
        // float, which lets ExpectIdentical compare bits.
        b.m[i] = static_cast<float>((i * 7) % 5 - 2);
    }
    vxMatrix want;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            // Row-major storage: element (r, c) is m[r * 4 + c].
            for (int k = 0; k < 4; ++k) sum += a.m[r * 4 + k] * b.m[k * 4 + c];
            want.m[r * 4 + c] = sum;
        }
    vxMatrix out = Garbage();
    vxMatrix::Multiply(out, a, b);
    ExpectIdentical(out, want, "static product");
    vxMatrix member = Garbage();
    member.Multiply(a, b);
    ExpectIdentical(member, want, "member product");
    // A x B applies A first: a translation then a scale moves the translated point.
    vxMatrix move = Identity(), scale = Identity(), both;
    move.m[12] = 3;
    scale.m[0] = 2;
    // The origin moves to (3, 0, 0) and is then scaled to (6, 0, 0): the left operand's transform
    // acts first.
    vxMatrix::Multiply(both, move, scale);
    const float origin[3] = {0, 0, 0};
    float p[4];
    Transform(both, origin, p);
    EXPECT_EQ(p[0], 6.0f);

    vxMatrix t = Garbage();
    vxMatrix::Transpose(t, a);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t.m[c * 4 + r], a.m[r * 4 + c]);
    // Output and input are the same matrix here, so in-place transposing must still give a's
    // transpose, and doing it twice gives a back.
    vxMatrix::Transpose(t, t);
    ExpectIdentical(t, a, "transpose twice");
}

TEST(MatrixRotation, AxisRotationsPlaceTheSineAsSpecified)
{
    // The builders take degrees; 0.017453292 is pi / 180.
    const float s = std::sin(30.0f * 0.017453292f), c = std::cos(30.0f * 0.017453292f);
    struct Case {
        void (*build)(vxMatrix&, float);
        vxMatrix want;
    };
    const Case cases[] = {
        {&vxMatrix::SetXRotation, {{1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1}}},
        {&vxMatrix::SetYRotation, {{c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1}}},
        {&vxMatrix::SetZRotation, {{c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}},
    };
    for (const Case& k : cases) {
        vxMatrix m = Garbage();
        k.build(m, 30.0f);
        ExpectNear(m, k.want, 1e-7f, "axis rotation");
    }

    vxMatrix z;
    vxMatrix::SetZRotation(z, 90.0f);
    const float x[3] = {1, 0, 0};
    float p[4];
    Transform(z, x, p);
    // With row vectors, 90 degrees about z sends the x axis to (0, -1, 0) and keeps w at 1.
    EXPECT_NEAR(p[0], 0.0f, 1e-6f);
    EXPECT_NEAR(p[1], -1.0f, 1e-6f);
    EXPECT_NEAR(p[2], 0.0f, 1e-6f);
    EXPECT_EQ(p[3], 1.0f);
}

TEST(MatrixRotation, ArbitraryAxisNormalisesTheCallersAxis)
{
    // numpy: Rodrigues' rotation about (1, 2, 3)/|.| by 37 degrees, transposed to row vectors.
    const vxMatrix want = {{0.813018688f, 0.511291847f, -0.278534127f, 0, -0.453759136f, 0.856168221f, 0.247140898f, 0,
                            0.364833195f, -0.0745427634f, 0.928084111f, 0, 0, 0, 0, 1}};
    vxVector3 axis = {1, 2, 3};
    vxMatrix m = Garbage();
    vxMatrix::CreateRotationAxis(m, axis, 37.0f);
    ExpectNear(m, want, 2e-6f, "axis (1, 2, 3)");
    // The builder normalises the caller's axis in place, so the vector is left with unit length.
    EXPECT_NEAR(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z, 1.0f, 1e-6f);

    vxVector3 up = {0, 0, 2};
    vxMatrix::CreateRotationAxis(m, up, 90.0f);
    EXPECT_EQ(up.x, 0.0f);
    EXPECT_EQ(up.y, 0.0f);
    EXPECT_EQ(up.z, 1.0f);
    // Opposite in sense to SetZRotation.
    vxMatrix z;
    vxMatrix::SetZRotation(z, -90.0f);
    // 90 degrees about +z with this builder equals SetZRotation at -90 degrees.
    ExpectNear(m, z, 1e-6f, "about z");

    // A zero axis cannot be normalised; it stays zero and the result has no NaN.
    vxVector3 zero = {0, 0, 0};
    vxMatrix::CreateRotationAxis(m, zero, 45.0f);
    EXPECT_EQ(zero.x, 0.0f);
    // The zero axis is left zero and every element must be a number.
    for (float e : m.m) EXPECT_FALSE(std::isnan(e));
}

TEST(MatrixView, LookAtMatchesAnIndependentComputation)
{
    // numpy, from eye (3, 4, -10), target (1, -2, 5), up (0.3, 1, 0.2).
    const vxMatrix want = {{0.957106533f, 0.262398064f, -0.122859023f, 0, -0.289495186f, 0.883370523f, -0.36857707f, 0,
                            0.01181613f, 0.388334618f, 0.921442675f, 0, -1.59517756f, -0.437330107f, 11.0573121f, 1}};
    vxMatrix m = Garbage();
    // The up vector is not perpendicular to the view direction, so the builder must orthogonalise
    // it.
    vxMatrix::LookAtLH(m, {3, 4, -10}, {1, -2, 5}, {0.3f, 1, 0.2f});
    ExpectNear(m, want, 2e-6f, "look-at");
    // The target lies straight ahead at its distance.
    const float target[3] = {1, -2, 5};
    float p[4];
    Transform(m, target, p);
    EXPECT_NEAR(p[0], 0.0f, 1e-5f);
    EXPECT_NEAR(p[1], 0.0f, 1e-5f);
    // The target maps to (0, 0, d) with d = sqrt(2² + 6² + 15²) = sqrt(265), its distance from the
    // eye.
    EXPECT_NEAR(p[2], std::sqrt(4.0f + 36.0f + 225.0f), 1e-4f);
}

TEST(MatrixProjection, DegenerateArgumentsGiveTheIdentity)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    vxMatrix m = Garbage();
    // Zero width, zero height, equal near and far, zero field of view and zero aspect each make
    // the builder write the exact identity, overwriting every 777.
    vxMatrix::OrthoLH(m, 0, 100, 0, 32000);
    ExpectIdentical(m, Identity(), "ortho zero width");
    m = Garbage();
    vxMatrix::OrthoLH(m, 100, 0, 0, 1);
    ExpectIdentical(m, Identity(), "ortho zero height");
    m = Garbage();
    vxMatrix::PerspectiveLH(m, 100, 100, 5, 5);
    ExpectIdentical(m, Identity(), "perspective empty depth");
    m = Garbage();
    vxMatrix::PerspectiveFovLH(m, 0, 1, 1, 10);
    ExpectIdentical(m, Identity(), "zero field of view");
    m = Garbage();
    vxMatrix::PerspectiveFovLH(m, 1, 0, 1, 10);
    ExpectIdentical(m, Identity(), "zero aspect");
    // NaN is not degenerate: the builder runs and the NaN shows.
    vxMatrix::OrthoLH(m, nan, 100, 0, 1);
    EXPECT_TRUE(std::isnan(m.m[0]));
    // With a NaN width the builder still runs: the width element is NaN, while m[5] is 2 / 100 =
    // 0.02 from the height.
    EXPECT_EQ(m.m[5], 0.02f);
}

TEST(MatrixProjection, OrthoAndPerspectiveByHand)
{
    vxMatrix m = Garbage();
    vxMatrix::OrthoLH(m, 200, -100, 10, 30);
    // For width 200, height -100 and depth 10 to 30: m[0] = 2/200, m[5] = 2/-100 (the negative
    // height flips y), m[10] = 1/20, and m[14] = -10/20.
    const vxMatrix ortho = {{0.01f, 0, 0, 0, 0, -0.02f, 0, 0, 0, 0, 0.05f, 0, 0, 0, -0.5f, 1}};
    ExpectNear(m, ortho, 1e-7f, "ortho");

    m = Garbage();
    vxMatrix::PerspectiveLH(m, 4, -2, 1, 5);
    // For width 4, height -2 and depth 1 to 5: m[0] = 2·1/4, m[5] = 2·1/-2, m[10] = 5/4, m[11] = 1
    // (so w takes z), and m[14] = -1·5/4.
    const vxMatrix perspective = {{0.5f, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1.25f, 1, 0, 0, -1.25f, 0}};
    ExpectNear(m, perspective, 1e-7f, "perspective");
    // The near plane's corner lands on (1, -1, 0) after the divide, the far plane's depth on 1.
    const float corner[3] = {2, 1, 1}, far[3] = {0, 0, 5};
    float p[4];
    Transform(m, corner, p);
    EXPECT_FLOAT_EQ(p[0] / p[3], 1.0f);
    EXPECT_FLOAT_EQ(p[1] / p[3], -1.0f);
    // Corner (2, 1, 1) gives x = 1, y = -1, z = 1.25 - 1.25 = 0 and w = 1. The far point gives z =
    // 6.25 - 1.25 = 5 over w = 5, which is 1.
    EXPECT_FLOAT_EQ(p[2] / p[3], 0.0f);
    Transform(m, far, p);
    EXPECT_FLOAT_EQ(p[2] / p[3], 1.0f);

    // numpy: field of view 1 radian, aspect 1.5, depth 0.5 .. 100.
    const vxMatrix fov = {{1.22032515f, 0, 0, 0, 0, 1.83048772f, 0, 0, 0, 0, 1.00502513f, 1, 0, 0, -0.502512563f, 0}};
    m = Garbage();
    vxMatrix::PerspectiveFovLH(m, 1.0f, 1.5f, 0.5f, 100.0f);
    // Here m[5] = 1/tan(0.5), m[0] = m[5]/1.5, m[10] = 100/99.5, and m[14] = -0.5·100/99.5.
    ExpectNear(m, fov, 1e-6f, "field of view");
}

TEST(MatrixInvert, MatchesNumpyAndRoundTrips)
{
    const vxMatrix a = {{2, -1, 0.5f, 0, 0.25f, 3, 1, -2, 1, 0, 4, 0.5f, 7, -3, 2, 1}};
    // numpy.linalg.inv of a.
    const vxMatrix want = {{-0.565310493f, 0.128479657f, -0.119914347f, 0.316916488f, -1.89293362f, 0.248394004f,
                            -0.0985010707f, 0.546038544f, 0.475374732f, -0.017130621f, 0.282655246f, -0.175588865f,
                            -2.67237687f, -0.119914347f, -0.0214132762f, 0.770877944f}};
    vxMatrix inv = a;
    // Invert works in place and returns true when it succeeds.
    ASSERT_TRUE(inv.Invert());
    ExpectNear(inv, want, 1e-6f, "inverse");

    // Round trips through builders: M x M^-1 is the identity.
    vxMatrix look, rotation, ortho, perspective;
    vxMatrix::LookAtLH(look, {30, -20, -500}, {10, 5, 0}, {0.2f, 1, 0});
    vxVector3 axis = {-1, 0.5f, 2};
    vxMatrix::CreateRotationAxis(rotation, axis, 123.0f);
    vxMatrix::OrthoLH(ortho, 320, -240, 1, 32000);
    // A negative height and a negative aspect must still give invertible matrices.
    vxMatrix::PerspectiveFovLH(perspective, 0.8f, -1.25f, 1, 1000);
    const vxMatrix* const invertible[] = {&a, &look, &rotation, &ortho, &perspective};
    for (const vxMatrix* m : invertible) {
        vxMatrix back = *m;
        ASSERT_TRUE(back.Invert());
        vxMatrix product;
        vxMatrix::Multiply(product, *m, back);
        ExpectNear(product, Identity(), 1e-4f, "round trip");
    }

    // The inverse of a view matrix has the eye in its fourth row.
    vxMatrix eye = look;
    ASSERT_TRUE(eye.Invert());
    // The eye's larger coordinates get looser tolerances.
    EXPECT_NEAR(eye.m[12], 30.0f, 1e-3f);
    EXPECT_NEAR(eye.m[13], -20.0f, 1e-3f);
    EXPECT_NEAR(eye.m[14], -500.0f, 1e-2f);
    EXPECT_NEAR(eye.m[15], 1.0f, 1e-6f);
}

TEST(MatrixInvert, SingularMatricesAreLeftAlone)
{
    vxMatrix zeroRow = {{1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3}};
    vxMatrix sameRows = {{1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3}};
    vxMatrix noW = Identity();
    noW.m[15] = 0;
    for (vxMatrix* m : {&zeroRow, &sameRows, &noW}) {
        const vxMatrix before = *m;
        EXPECT_FALSE(m->Invert());
        // A zero row, two equal rows, or an identity with m[15] = 0 makes Invert return false and
        // leave the matrix bit for bit as it was.
        ExpectIdentical(*m, before, "singular");
    }
}

}  // namespace
