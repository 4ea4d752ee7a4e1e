// Out and inout arguments of another type than their parameter go through a temporary
// that carries the value back (also inside an expression and for an intrinsic), and
// sincos and frexp give results of their argument's type.
// pixel 0 0: 1 12 20 3
// pixel 1 0: 0 1 0.75 2
void setv(out float3 v) { v = float3(1, 2, 3); }
float twice(inout float x) { x = x * 2; return x + 1; }
void PS(float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    float4 w = 0;
    setv(w.x);
    int i = 3;
    float r = twice(i) + twice(i);
    int whole;
    float part = modf(3.25, whole);
    float2 s, c;
    sincos(float2(0, 1.5707964), s, c);
    int e;
    float m = frexp(3.0, e);
    if (uv.x < 0.25) o = float4(w.x, i, r, whole);
    else o = float4(s.x, s.y, m, e);
}
