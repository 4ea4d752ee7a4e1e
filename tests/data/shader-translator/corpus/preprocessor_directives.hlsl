// Conditions evaluated over macros, macros that stand for a single name, a macro named
// like a type word and a definition continued over lines.
// pixel 0 0: 2 7.25 3 1
#define LEVEL 2
#define USE_NOISE 0
#define D(n) n
#define int2 float2
#define SCALE(x) \
    ((x) * 3)
void PS(float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    float D(v) = 1;
#if LEVEL > 1 && !USE_NOISE
    v = 2;
#elif LEVEL
    v = 5;
#else
    v = 6;
#endif
#ifdef UNDEFINED_NAME
    v = 9;
#endif
    int2 k = int2(3.5, 7.25);
    o = float4(v, k.y, SCALE(1), 1);
}
