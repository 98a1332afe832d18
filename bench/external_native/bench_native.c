/* The native functions the external_call benchmark binds: a 2-real and a 16-real function. */
#define VX_EXPORT __attribute__((visibility("default")))

VX_EXPORT double bench_add2(double a, double b) { return a + b; }

VX_EXPORT double bench_sum16(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                             double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15)
{
    return a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11 + a12 + a13 + a14 + a15;
}
