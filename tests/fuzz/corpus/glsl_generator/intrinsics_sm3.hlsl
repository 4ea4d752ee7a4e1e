// The shader model 2 and 3 math functions beyond the basic table, one group per texel:
// any/all on vectors, bool vectors and matrices, distance, round (halves to even),
// trunc, degrees, radians, log10, the hyperbolic functions, determinant, faceforward,
// refract, lit, ldexp, frexp, isfinite, fwidth and sincos on vectors.
// tolerance: 1e-4
// pixel 0 0: 1 0 0 1
// pixel 1 0: 1 0 0 1
// pixel 2 0: 5 2 -4 1
// pixel 3 0: 0 2 -2 3
// pixel 0 1: 28.647890 1.5707964 3 -2
// pixel 1 1: 1.1752012 1.5430806 0.46211716 1
// pixel 2 1: -2 24 72 24
// pixel 3 1: -1 0 1 0
// pixel 0 2: 0.35355339 -0.93541435 0 0
// pixel 1 2: 1 0.5 0.0625 1
// pixel 2 2: 0 0 0 1
// pixel 3 2: 12 4 0.5 4
// pixel 0 3: -0.75 0 2 0
// pixel 1 3: 1 0 1 0
// pixel 2 3: 0.25 0.5 0.25 0
// pixel 3 3: 0 1 1 0
void PS(float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    int k = int(uv.x * 4.0) + 4 * int(uv.y * 4.0);
    float big = exp(100.0 * (uv.x + 1.0)); // infinite at run time
    float e;
    float2 e2;
    float2 s, c;
    float4 f = 0;
    f.x = fwidth(uv.x);
    f.yz = fwidth(uv * float2(2, 1));
    sincos(float2(0, 1.5707964), s, c);
    if (k == 0) o = float4(all(float3(1, 2, 3)), all(float3(1, 0, 3)), any(float2(0, 0)), any(bool3(false, true, false)));
    else if (k == 1)
        o = float4(all(float2x2(1, 2, 3, 4)), any(float3x3(0, 0, 0, 0, 0, 0, 0, 0, 0)),
                   all(float3x3(1, 1, 1, 1, 1, 1, 1, 1, 0)), any(float2x2(0, 0, 0, 7)));
    else if (k == 2) o = float4(distance(float2(0, 0), float2(3, 4)), round(2.5), round(-3.5), round(1.4));
    else if (k == 3) o = float4(round(float2(0.5, 1.5)), trunc(-2.7), trunc(float2(3.9, -0.5)).x);
    else if (k == 4) o = float4(degrees(0.5), radians(90), log10(1000), log10(0.01));
    else if (k == 5) o = float4(sinh(1), cosh(1), tanh(0.5), tanh(20));
    else if (k == 6)
        o = float4(determinant(float2x2(1, 2, 3, 4)), determinant(float3x3(2, 0, 0, 0, 3, 0, 1, 0, 4)),
                   determinant(float4x4(1, 2, 3, 4, 5, 6, 7, 8, 2, 6, 4, 8, 3, 1, 1, 2)),
                   determinant(float4x4(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 1, 2, 3, 4)));
    else if (k == 7) o = float4(faceforward(float2(1, 0), float2(1, 1), float2(1, 0)), faceforward(float2(1, 0), float2(-1, 1), float2(1, 0)));
    else if (k == 8) o = float4(refract(normalize(float2(1, -1)), float2(0, 1), 0.5), refract(normalize(float2(1, -1)), float2(0, 1), 2.0));
    else if (k == 9) o = lit(0.5, 0.25, 2);
    else if (k == 10) o = float4(lit(-0.5, 0.5, 2).yz, lit(0.5, -0.1, 2).zw);
    else if (k == 11) o = float4(ldexp(1.5, 3), ldexp(float2(1, 1), float2(-1, 2)).y, frexp(8.0, e), 0);
    else if (k == 12) o = float4(frexp(float2(-3, 0), e2), e2);
    else if (k == 13) o = float4(isfinite(uv.x), isfinite(big), isfinite(float2(2, big)));
    else if (k == 14) o = f;
    else o = float4(s, c);
    if (k == 11) o.w = e;
}
