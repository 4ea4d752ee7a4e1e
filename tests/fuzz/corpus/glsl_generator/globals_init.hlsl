static float3 tint = float3(1, 0.5, 0.25);
static float scale = 0.5;
float4 shade(float2 uv) { return float4(tint * scale * uv.x, 1); }
void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    _return_value = shade(_uv);
}
