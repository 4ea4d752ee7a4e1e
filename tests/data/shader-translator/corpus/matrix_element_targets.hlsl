// Assignments to a matrix row, components of a row and several matrix elements, also
// as out arguments: GLSL's columns hold an HLSL row across them, so each element is set;
// reads of several elements make a vector.
// pixel 0 0: 6 6 15 9
// pixel 1 0: 10 11 12 5
// pixel 2 0: 1 5 9 3
// pixel 3 0: 7 8 6 2
void setRow(out float3 r) { r = float3(10, 11, 12); }
void setPair(out float2 p) { p = float2(4, 5); }
void PS(float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    float3x3 m = 0;
    m[0] = float3(1, 2, 3);
    m[1].yz = float2(5, 6);
    m._m20_m22 = float2(7, 9);
    m._m21 = 8;
    m[1].x += 4;
    float3x3 n = 0;
    int i = int(uv.y * 4) + 1; // 1 on the bottom row
    setRow(n[i]);
    setPair(n._m00_m01);
    if (uv.x < 0.25) o = float4(m[0].x + m._m11, m[1].z, m._m20 + m._m21, m._m22);
    else if (uv.x < 0.5) o = float4(n[1], n._m01);
    else if (uv.x < 0.75) o = float4(m._m00_m11_m22, m._12_13.y);
    else o = float4(m._31_32, m._m12_m01);
}
