// warp
#define STRENGTH 0.02

shader_body
{
    float2 d = uv - 0.5;
#if 1
    float a = ang + STRENGTH * sin(time);
#endif
#if 0
    this text is dropped and would not parse
#else
    float r = rad * (1 - STRENGTH * bass);
#endif
    float2 uv2 = 0.5 + r * float2(cos(ang), sin(ang)) * 0.5;
    ret = tex2D(sampler_main, lerp(uv, uv2, 0.1)).xyz;
}
