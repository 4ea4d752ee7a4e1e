// Rings travel out from the centre; the bass deepens them.
#define RINGS 12.0
static const float kDepth = 0.004;

shader_body
{
    float2 d = uv - 0.5;
    float r = length(d);
    float wave = sin(r * RINGS * M_PI - time * 3.0) * kDepth * (1.0 + bass);
    float2 dir = d / max(r, 0.0001);
    ret = tex2D(sampler_main, uv + dir * wave).xyz;
    ret = ret * 0.99 - 0.001;
}
