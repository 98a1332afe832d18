#include "gfx/matrix.h"

#include <cmath>

void vxMatrix::SetIdentity()
{
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void vxMatrix::Multiply(vxMatrix& out, const vxMatrix& a, const vxMatrix& b)
{
    vxMatrix r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            r.m[row * 4 + col] = a.m[row * 4 + 0] * b.m[0 * 4 + col] + a.m[row * 4 + 1] * b.m[1 * 4 + col] +
                                 a.m[row * 4 + 2] * b.m[2 * 4 + col] + a.m[row * 4 + 3] * b.m[3 * 4 + col];
        }
    }
    out = r;
}

namespace {

void Normalise(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

void Cross(float out[3], const float a[3], const float b[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

void vxMatrix::LookAtLH(vxMatrix& out, const float eye[3], const float at[3], const float up[3])
{
    float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    Normalise(z);
    float x[3];
    Cross(x, up, z);
    Normalise(x);
    float y[3];
    Cross(y, z, x);
    out.m[0] = x[0], out.m[1] = y[0], out.m[2] = z[0], out.m[3] = 0.0f;
    out.m[4] = x[1], out.m[5] = y[1], out.m[6] = z[1], out.m[7] = 0.0f;
    out.m[8] = x[2], out.m[9] = y[2], out.m[10] = z[2], out.m[11] = 0.0f;
    out.m[12] = -Dot(x, eye), out.m[13] = -Dot(y, eye), out.m[14] = -Dot(z, eye), out.m[15] = 1.0f;
}

void vxMatrix::OrthoLH(vxMatrix& out, float width, float height, float nearZ, float farZ)
{
    out.SetIdentity();
    if (width == 0.0f || height == 0.0f || farZ == nearZ) return;
    out.m[0] = 2.0f / width;
    out.m[5] = 2.0f / height;
    out.m[10] = 1.0f / (farZ - nearZ);
    out.m[14] = nearZ / (nearZ - farZ);
}
