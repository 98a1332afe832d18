// 4 x 4 float matrices in the row-vector convention: a point is a row vector multiplied on the
// left, so translation sits in m[12..14] and a x b applies a first, then b.
#pragma once

struct vxMatrix {
    float m[16];

    void SetIdentity();
    // out := a x b; out may alias a or b.
    static void Multiply(vxMatrix& out, const vxMatrix& a, const vxMatrix& b);
    // Left-handed look-at view matrix.
    static void LookAtLH(vxMatrix& out, const float eye[3], const float at[3], const float up[3]);
    // Left-handed orthographic projection of a width x height area centred on the origin, depth
    // near..far mapped to 0..1; identity for a zero width, height or depth range.
    static void OrthoLH(vxMatrix& out, float width, float height, float nearZ, float farZ);
};
