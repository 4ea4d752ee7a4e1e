// Words HLSL reads as names that GLSL cannot spell (a leading digit, a sign, its own gl_
// prefix) are renamed consistently.
// pixel 0 0: 1 2 3 1
float gl_Scale(float x) { return x * 2; }
void PS(float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    float 6m = 1;
    float a$b = gl_Scale(6m);
    float gl_x = a$b + 6m;
    o = float4(6m, a$b, gl_x, 1);
}
