void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    clip(_uv.x - 0.5);
    clip(float2(_uv.y, 1));
    clip(float4(_vDiffuse));
    _return_value = float4(1, 0, 0, 1);
}
