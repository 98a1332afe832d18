/*
 * Builds and combines the 4 x 4 float matrices and view frustums that the header declares. Small
 * vector helpers feed the look-at, rotation and projection builders. Products and transposes are
 * computed into a local matrix and then copied out, so the output may be one of the inputs. The
 * projection builders start from the identity and keep it for degenerate sizes, and the two
 * perspective builders share one depth column. IntersectsSphere tests against whatever planes
 * FromViewProjMat last stored, and those planes are normalised so each plane value is a distance.
 */
#include "gfx/matrix.h"

#include <cmath>

namespace {

// pi / 180, so multiplying an angle in degrees gives it in radians.
constexpr float kDegreesToRadians = 0.017453292f;

vxVector3 Sub(const vxVector3& a, const vxVector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// A zero vector stays zero rather than turning into NaNs.
vxVector3 Normalised(const vxVector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length <= 0.0f) return v;
    return {v.x / length, v.y / length, v.z / length};
}

vxVector3 Cross(const vxVector3& a, const vxVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const vxVector3& a, const vxVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void Zero(vxMatrix& out)
{
    for (float& e : out.m) e = 0.0f;
}

// The three axis rotations share one shape: the identity with a 2 x 2 block (c, -s; s, c) at rows
// and columns i and j.
void AxisRotation(vxMatrix& out, int i, int j, float degrees)
{
    const float radians = degrees * kDegreesToRadians;
    const float s = std::sin(radians), c = std::cos(radians);
    // Starting from the identity makes the fourth row and column and the untouched axis exact.
    // Only the four block entries are overwritten: for SetZRotation (i = 0, j = 1) these are m[0]
    // = c, m[1] = -s, m[4] = s and m[5] = c.
    out.SetIdentity();
    out.m[i * 4 + i] = c;
    out.m[i * 4 + j] = -s;
    out.m[j * 4 + i] = s;
    out.m[j * 4 + j] = c;
}

// The projections' shared depth column: z maps near..far onto 0..w with w = z.
void PerspectiveDepth(vxMatrix& out, float nearZ, float farZ)
{
    // Example with near 1 and far 101: m[10] = 1.01 and m[14] = -1.01. At z = 1, z' = 1.01 - 1.01
    // = 0. At z = 101, z' = 102.01 - 1.01 = 101, and w = 101 gives a depth of 1.
    out.m[10] = farZ / (farZ - nearZ);
    out.m[11] = 1.0f;
    out.m[14] = -nearZ * farZ / (farZ - nearZ);
    out.m[15] = 0.0f;
}

}  // namespace

void vxMatrix::SetIdentity()
{
    // The indices 0, 5, 10 and 15 are the multiples of 5, which are the diagonal of a row-major 4
    // x 4.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void vxMatrix::Multiply(vxMatrix& out, const vxMatrix& a, const vxMatrix& b)
{
    // The sums go into r so that out may be a or b. Writing into out directly would overwrite
    // entries of a or b that later sums still read.
    vxMatrix r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            // Entry (row, col) is row `row` of a dotted with column `col` of b, so a row vector
            // multiplied by the result goes through a first and then b.
            r.m[row * 4 + col] = a.m[row * 4 + 0] * b.m[0 * 4 + col] + a.m[row * 4 + 1] * b.m[1 * 4 + col] +
                                 a.m[row * 4 + 2] * b.m[2 * 4 + col] + a.m[row * 4 + 3] * b.m[3 * 4 + col];
        }
    }
    out = r;
}

void vxMatrix::Multiply(const vxMatrix& a, const vxMatrix& b)
{
    Multiply(*this, a, b);
}

void vxMatrix::Transpose(vxMatrix& out, const vxMatrix& in)
{
    vxMatrix r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r.m[col * 4 + row] = in.m[row * 4 + col];
    out = r;
}

void vxMatrix::LookAtLH(vxMatrix& out, const vxVector3& eye, const vxVector3& at, const vxVector3& up)
{
    // z points from eye toward at, and x = up x z is the camera's right in a left-handed frame. y
    // is rebuilt as z x x, so the three axes are orthogonal even when up is not perpendicular to
    // the view. When up is parallel to the view, or eye equals at, Normalised leaves zero vectors
    // in place of the axes.
    const vxVector3 z = Normalised(Sub(at, eye));
    const vxVector3 x = Normalised(Cross(Normalised(up), z));
    const vxVector3 y = Normalised(Cross(z, x));
    // The axes go into the columns, so a world point's row vector is dotted with each axis to give
    // its camera x, y and z.
    out.m[0] = x.x, out.m[1] = y.x, out.m[2] = z.x, out.m[3] = 0.0f;
    out.m[4] = x.y, out.m[5] = y.y, out.m[6] = z.y, out.m[7] = 0.0f;
    out.m[8] = x.z, out.m[9] = y.z, out.m[10] = z.z, out.m[11] = 0.0f;
    // The translation row is -eye expressed in the camera axes. Example: eye (0, 0, -10) looking
    // at the origin gives z = (0, 0, 1) and m[14] = 10, so the eye maps to z = 0 and the origin to
    // z = 10.
    out.m[12] = -Dot(x, eye), out.m[13] = -Dot(y, eye), out.m[14] = -Dot(z, eye), out.m[15] = 1.0f;
}

void vxMatrix::SetXRotation(vxMatrix& out, float degrees)
{
    AxisRotation(out, 1, 2, degrees);
}

void vxMatrix::SetYRotation(vxMatrix& out, float degrees)
{
    // The index pairs (1, 2), (2, 0) and (0, 1) follow the cyclic order x, y, z, so all three axes
    // get the same sign pattern.
    AxisRotation(out, 2, 0, degrees);
}

void vxMatrix::SetZRotation(vxMatrix& out, float degrees)
{
    AxisRotation(out, 0, 1, degrees);
}

void vxMatrix::CreateRotationAxis(vxMatrix& out, vxVector3& axis, float degrees)
{
    // The caller's vector is overwritten. A zero axis gives diag(c, c, c, 1), which scales by the
    // cosine instead of rotating.
    axis = Normalised(axis);
    const float radians = degrees * kDegreesToRadians;
    const float s = std::sin(radians), c = std::cos(radians), t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    // Clearing first supplies the zero translation and the zero fourth column, which the formula
    // below does not write.
    Zero(out);
    out.m[0] = t * x * x + c, out.m[1] = t * x * y + s * z, out.m[2] = t * x * z - s * y;
    out.m[4] = t * x * y - s * z, out.m[5] = t * y * y + c, out.m[6] = t * y * z + s * x;
    out.m[8] = t * x * z + s * y, out.m[9] = t * y * z - s * x, out.m[10] = t * z * z + c;
    out.m[15] = 1.0f;
}

void vxMatrix::PerspectiveFovLH(vxMatrix& out, float fovY, float aspect, float nearZ, float farZ)
{
    out.SetIdentity();
    if (fovY == 0.0f || aspect == 0.0f || farZ == nearZ) return;
    // yScale is the cotangent of half the field of view. Example: fovY = pi/2 gives 1, and aspect
    // 2 then gives m[0] = 0.5.
    const float yScale = 1.0f / std::tan(fovY / 2.0f);
    out.m[0] = yScale / aspect;
    out.m[5] = yScale;
    PerspectiveDepth(out, nearZ, farZ);
}

void vxMatrix::PerspectiveLH(vxMatrix& out, float width, float height, float nearZ, float farZ)
{
    out.SetIdentity();
    if (width == 0.0f || height == 0.0f || farZ == nearZ) return;
    // The near-plane rectangle maps onto -1..1. A point at x = width/2 on the near plane gives x'
    // = nearZ and w = nearZ, which is 1.
    out.m[0] = 2.0f * nearZ / width;
    out.m[5] = 2.0f * nearZ / height;
    PerspectiveDepth(out, nearZ, farZ);
}

void vxMatrix::OrthoLH(vxMatrix& out, float width, float height, float nearZ, float farZ)
{
    out.SetIdentity();
    if (width == 0.0f || height == 0.0f || farZ == nearZ) return;
    out.m[0] = 2.0f / width;
    out.m[5] = 2.0f / height;
    // Example with near 1 and far 32000: z = 1 gives 1/31999 - 1/31999 = 0, and z = 32000 gives
    // 32000/31999 - 1/31999 = 1.
    out.m[10] = 1.0f / (farZ - nearZ);
    out.m[14] = nearZ / (nearZ - farZ);
}

bool vxMatrix::Invert()
{
    const float* a = m;
    // 2 x 2 minors of the upper two rows (s) and the lower two rows (c).
    const float s0 = a[0] * a[5] - a[4] * a[1];
    // The determinant and the adjugate are built from these twelve minors instead of sixteen
    // separate 3 x 3 determinants.
    const float s1 = a[0] * a[6] - a[4] * a[2];
    const float s2 = a[0] * a[7] - a[4] * a[3];
    const float s3 = a[1] * a[6] - a[5] * a[2];
    const float s4 = a[1] * a[7] - a[5] * a[3];
    const float s5 = a[2] * a[7] - a[6] * a[3];
    const float c5 = a[10] * a[15] - a[14] * a[11];
    const float c4 = a[9] * a[15] - a[13] * a[11];
    const float c3 = a[9] * a[14] - a[13] * a[10];
    const float c2 = a[8] * a[15] - a[12] * a[11];
    const float c1 = a[8] * a[14] - a[12] * a[10];
    const float c0 = a[8] * a[13] - a[12] * a[9];
    // The determinant is a Laplace expansion of the upper two rows against the lower two.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // The comparison is exact, so a nearly singular matrix still inverts, to very large values.
    if (det == 0.0f) return false;
    const float inv = 1.0f / det;
    vxMatrix r;
    // Each entry is a cofactor, transposed and scaled by 1/det. The entries go into r, and *this
    // is replaced only after all of a has been read.
    r.m[0] = (a[5] * c5 - a[6] * c4 + a[7] * c3) * inv;
    r.m[1] = (-a[1] * c5 + a[2] * c4 - a[3] * c3) * inv;
    r.m[2] = (a[13] * s5 - a[14] * s4 + a[15] * s3) * inv;
    r.m[3] = (-a[9] * s5 + a[10] * s4 - a[11] * s3) * inv;
    r.m[4] = (-a[4] * c5 + a[6] * c2 - a[7] * c1) * inv;
    r.m[5] = (a[0] * c5 - a[2] * c2 + a[3] * c1) * inv;
    r.m[6] = (-a[12] * s5 + a[14] * s2 - a[15] * s1) * inv;
    r.m[7] = (a[8] * s5 - a[10] * s2 + a[11] * s1) * inv;
    r.m[8] = (a[4] * c4 - a[5] * c2 + a[7] * c0) * inv;
    r.m[9] = (-a[0] * c4 + a[1] * c2 - a[3] * c0) * inv;
    r.m[10] = (a[12] * s4 - a[13] * s2 + a[15] * s0) * inv;
    r.m[11] = (-a[8] * s4 + a[9] * s2 - a[11] * s0) * inv;
    r.m[12] = (-a[4] * c3 + a[5] * c1 - a[6] * c0) * inv;
    r.m[13] = (a[0] * c3 - a[1] * c1 + a[2] * c0) * inv;
    r.m[14] = (-a[12] * s3 + a[13] * s1 - a[14] * s0) * inv;
    r.m[15] = (a[8] * s3 - a[9] * s1 + a[10] * s0) * inv;
    *this = r;
    return true;
}

void vxFrustum::FromViewProjMat(const vxMatrix& viewProj)
{
    // Column j of the matrix is (m0j, m1j, m2j, m3j); each plane is column 3 plus or minus another.
    const auto column = [&viewProj](int j, int k) { return viewProj.m[k * 4 + j]; };
    for (int k = 0; k < 4; ++k) {
        const float c0 = column(0, k), c1 = column(1, k), c2 = column(2, k), c3 = column(3, k);
        // A point is inside the left plane when x' >= -w', which is p dotted with (c3 + c0) >= 0.
        // The other side planes follow the same pattern with the sign and the column changed.
        m_Planes[0][k] = c3 + c0;
        m_Planes[1][k] = c3 - c0;
        m_Planes[2][k] = c3 - c1;
        m_Planes[3][k] = c3 + c1;
        // The near plane uses c2 alone because depth runs 0..w, so the test is z' >= 0.
        m_Planes[4][k] = c2;
        m_Planes[5][k] = c3 - c2;
    }
    for (float* plane : m_Planes) {
        // Dividing a, b, c and d by the normal's length turns the plane value into a signed
        // distance in world units.
        const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        // A degenerate plane keeps its coefficients instead of becoming infinite.
        if (length <= 0.0f) continue;
        const float scale = 1.0f / length;
        for (int k = 0; k < 4; ++k) plane[k] *= scale;
    }
}

bool vxFrustum::IntersectsSphere(const vxVector3& centre, float radius) const
{
    for (const float* plane : m_Planes) {
        // Example: a centre at signed distance -3 with radius 2 is wholly outside, so the test
        // returns false.
        if (plane[0] * centre.x + plane[1] * centre.y + plane[2] * centre.z + plane[3] < -radius) return false;
    }
    return true;
}
