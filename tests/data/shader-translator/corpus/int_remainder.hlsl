// % on ints and int vectors: every component, with HLSL's sign rule (the dividend's) on
// every version, whatever GLSL leaves undefined for negative operands.
// pixel 0 0: 1 -1 -1 1
// pixel 1 0: -1 -1 1 -1
void PS(float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    int2 a = int2(7, -7);
    int2 r = a % int2(3, 2);
    int3 c = int3(-7, 7, -7) % int3(2, -2, -2);
    int s = -9 % 4;
    int2 t = int2(9, -9) % 4;
    if (uv.x < 0.25) o = float4(r, c.x, c.y);
    else o = float4(c.z, s, t);
}
