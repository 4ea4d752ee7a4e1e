uniform sampler2D sampler_main;
float4 PS(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(sampler_main, uv) * 0.5 + float4(uv, 0, 1) * 0.5;
}
