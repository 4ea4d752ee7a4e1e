uniform float4 c0;
void PS(float4 col : COLOR, out float4 o : COLOR)
{
    bool p = col.x > 0.5;
    bool q = col.y > 0.5;
    float r = p ? 1 : 0.5;
    float s = p ? col.x : q ? col.y : col.z;
    float t = p ? col.x || col.y : col.z;
    float3 u = q ? col.xyz : col.w;
    int k = p ? 1 : 2;
    o = float4(r, s, t, k) + float4(u, 1);
}
