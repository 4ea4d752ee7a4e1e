// Zooms into the previous frame and turns it around the centre: q1 sets the zoom, q2 the turn.
float2 turn(float2 p, float a)
{
    float s = sin(a);
    float c = cos(a);
    return float2(p.x * c - p.y * s, p.x * s + p.y * c);
}

shader_body
{
    float2 p = (uv - 0.5) * aspect.xy;
    p = turn(p, 0.02 * q2 + 0.002 * sin(time)) * (1.0 - 0.01 * q1);
    float2 uv2 = p * aspect.zw + 0.5;
    ret = tex2D(sampler_main, uv2).xyz * 0.985 - 0.002;
}
