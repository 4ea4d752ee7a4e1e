void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float a = _uv.x > 0.5 ? 1 : 0.25;
    float3 v = float3(_uv, 0.5);
    float3 w = (v > 0.4) ? float3(1, 1, 1) : float3(0, 0, 0);
    int k = _uv.y < 0.5 ? 2 : 3;
    _return_value = float4(a, w.x, w.y, k / 4.0);
}
