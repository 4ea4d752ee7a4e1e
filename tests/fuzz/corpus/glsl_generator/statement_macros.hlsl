// Macros that stand for a declaration or a statement expand without parentheses, so they
// still declare and assign.
// pixel 0 0: 1.5 1 0.5 1
#define DECL float k = 0.5
#define ACC(v) acc += v;
#define x(a, b) a b
void PS(float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    float acc = 1;
    DECL;
    ACC(k)
    x(float, m) = 1;
    o = float4(acc, m, k, 1);
}
