void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    uint a = 7;
    uint b = a / 2;
    uint2 v = uint2(a, b).xy;
    float f = a.x;
    _return_value = float4(b, v.y, f, 1);
}
