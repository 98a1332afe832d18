// 4 x 4 float matrices in the row-vector convention: a point is a row vector multiplied on the
// left, so translation sits in m[12..14] and a x b applies a first, then b. Left-handed: the camera
// looks along +z. Script matrices are arrays of 16 numbers in the same order.
#pragma once

struct vxVector3 {
    float x, y, z;
};

struct vxMatrix {
    float m[16];

    void SetIdentity();
    // this := a x b.
    void Multiply(const vxMatrix& a, const vxMatrix& b);
    // out := a x b; out may alias a or b.
    static void Multiply(vxMatrix& out, const vxMatrix& a, const vxMatrix& b);
    // out may alias in.
    static void Transpose(vxMatrix& out, const vxMatrix& in);
    // Left-handed look-at view matrix.
    static void LookAtLH(vxMatrix& out, const vxVector3& eye, const vxVector3& at, const vxVector3& up);
    // Rotations about one axis, angles in degrees; a positive angle turns the other way from the
    // textbook row-vector rotation.
    static void SetXRotation(vxMatrix& out, float degrees);
    static void SetYRotation(vxMatrix& out, float degrees);
    static void SetZRotation(vxMatrix& out, float degrees);
    // Rotation about an arbitrary axis; the axis is normalised in place (a zero axis stays zero).
    static void CreateRotationAxis(vxMatrix& out, vxVector3& axis, float degrees);
    // Left-handed perspective from the vertical field of view (radians); identity for a zero field
    // of view, aspect or depth range. A negative aspect mirrors y.
    static void PerspectiveFovLH(vxMatrix& out, float fovY, float aspect, float nearZ, float farZ);
    // Left-handed perspective from the near plane's size; identity for a zero width, height or
    // depth range. A negative height mirrors y.
    static void PerspectiveLH(vxMatrix& out, float width, float height, float nearZ, float farZ);
    // Left-handed orthographic projection of a width x height area centred on the origin, depth
    // near..far mapped to 0..1; identity for a zero width, height or depth range.
    static void OrthoLH(vxMatrix& out, float width, float height, float nearZ, float farZ);
    // Inverts in place; false (and unchanged) when the determinant is exactly 0.
    bool Invert();
};

// Six planes (a, b, c, d) facing inwards: left, right, top, bottom, near, far. A point p is inside
// a plane when a*px + b*py + c*pz + d >= 0; after FromViewProjMat that value is a signed distance.
struct vxFrustum {
    float m_Planes[6][4];

    void FromViewProjMat(const vxMatrix& viewProj);
    // False only when the sphere lies wholly outside one plane; touching from outside is inside.
    bool IntersectsSphere(const vxVector3& centre, float radius) const;
};
