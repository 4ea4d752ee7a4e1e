uniform float4 c0;
uniform int4 ic;
void PS(float4 col : COLOR, float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    float a = col.x + col.y * col.z;
    float b = col.x - col.y - col.z;
    float m = col.x % col.y * col.z;
    int i = ic.x & ic.y | ic.z;
    int j = ic.x ^ ic.y;
    bool p = col.x < col.y && col.y < col.z || col.w > 0.5;
    float2 v = uv * (float2(1, 2) + uv) + c0.xy;
    float n = -col.x * b;
    float q = (float)ic.x + b;
    float2 g = -(float2(1, 2) + uv);
    float h = (float2(1, 2) + uv).y * a;
    o = float4(v, a + m + n + q + h, g.x + i + j + (p ? 1 : 0));
}
