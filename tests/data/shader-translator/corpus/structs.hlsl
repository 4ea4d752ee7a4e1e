struct Light { float3 color; float strength; };
Light makeLight(float s) { Light l; l.color = float3(1, 0.5, 0.25); l.strength = s; return l; }
void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    Light l = makeLight(_uv.x);
    Light k = l;
    k.strength *= 2;
    _return_value = float4(k.color * k.strength, l.strength);
}
