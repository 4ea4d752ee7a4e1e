void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float a = _uv.x;
    float a = _uv.y;
    _return_value = float4(a, 0, 0, 1);
}
