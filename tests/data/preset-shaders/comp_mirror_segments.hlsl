// A kaleidoscope: the angle around the centre folds into mirrored segments.
static const float SEGMENTS = 5.0;

float2 fold(float2 p)
{
    float a = atan2(p.y, p.x);
    float r = length(p);
    float seg = M_PI_2 / SEGMENTS;
    a = abs(fmod(a + M_PI, seg) - seg * 0.5);
    return float2(cos(a), sin(a)) * r;
}

shader_body
{
    float2 p = (uv - 0.5) * aspect.xy;
    float2 q = fold(p) * aspect.zw + 0.5;
    ret = tex2D(sampler_pc_main, q).xyz;
    ret = lerp(ret, GetBlur1(q), saturate(rad * 1.5 - 0.4));
}
