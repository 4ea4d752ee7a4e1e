void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float4 a = float4(_uv, 0.5, 1);
    bool4 lt = a < 0.6;
    bool any1 = a.x > 0.9 || a.y > 0.9;
    bool all1 = a.z >= 0.5;
    float3 eq = (a.xyz == float3(0.5, 0.5, 0.5)) ? float3(1, 1, 1) : float3(0, 0, 0);
    _return_value = float4(lt.x ? 1 : 0, any1 ? 1 : 0, all1 ? 1 : 0, eq.z);
}
