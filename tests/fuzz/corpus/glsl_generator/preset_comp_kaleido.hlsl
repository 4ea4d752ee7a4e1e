// comp
static const float SEGMENTS = 6;

shader_body
{
    float2 p = uv - 0.5;
    float a = atan2(p.y, p.x);
    float r = length(p);
    float seg = M_PI_2 / SEGMENTS;
    a = abs(fmod(a + M_PI, seg) - seg * 0.5);
    float2 uv2 = 0.5 + r * float2(cos(a), sin(a));
    ret = tex2D(sampler_pc_main, uv2).xyz;
    ret = lerp(ret, GetBlur1(uv2), saturate(rad * 2 - 0.5));
}
