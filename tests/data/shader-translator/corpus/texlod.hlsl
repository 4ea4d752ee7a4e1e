uniform sampler2D sampler_main;
uniform sampler3D sampler_noisevol_hq;
void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float4 a = tex2Dlod(sampler_main, float4(_uv, 0, 2));
    float4 b = tex3Dlod(sampler_noisevol_hq, float4(_uv, 0.5, 1));
    float4 c = tex2Dbias(sampler_main, float4(_uv, 0, 1));
    float4 d = tex3D(sampler_noisevol_hq, float3(_uv, 0.25));
    _return_value = a + b + c + d;
}
