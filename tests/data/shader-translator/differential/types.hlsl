uniform float4x4 m44;
uniform float4x3 m43;
uniform float2x4 m24;
uniform int4 ic;
uniform uint4 uc;
void PS(float4 col : COLOR, out float4 o : COLOR)
{
    float3 a = col.xyz + col.x;
    int i = ic.x + ic.y;
    uint u = ic.x + uc.x;
    float f = ic.x % 3;
    float g = col.x % 2.5;
    int h = ~ic.x;
    float3 row = m43._41_42_43;
    float e = m44._m00;
    float4 r = m24[1];
    float4 v = mul(col, m44);
    float4 w = mul(m44, col);
    float x = mul(col.xyz, col.xyz);
    float3 y = mul(col, m43);
    float4 z = mul(m43, col.xyz);
    bool3 lt = col.xyz < 0.5;
    o = v + w + z;
    o.xyz += a + row + y;
    o.w += x + i + u + f + g + h + e + r.x;
    o.xyz += (float3)lt;
}
