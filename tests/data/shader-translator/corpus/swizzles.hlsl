void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float4 c = float4(_uv, 0.25, 1);
    float3 bgr = c.bgr;
    float f = c.w;
    float3 fff = f.xxx;
    float2 ff = _uv.x.xx;
    c.xy = c.yx;
    c.rgb *= 0.5;
    _return_value = float4(bgr.x + fff.y, ff.x, c.y, c.a);
}
