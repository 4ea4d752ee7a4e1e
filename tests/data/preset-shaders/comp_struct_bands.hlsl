// Splits the picture into bass, mid and treble bands of colour, through a struct.
struct Band
{
    float3 colour;
    float weight;
};

Band band(float level, float3 colour)
{
    Band b;
    b.colour = colour;
    b.weight = saturate(level);
    return b;
}

shader_body
{
    Band bands[3];
    bands[0] = band(bass_att, float3(1.0, 0.3, 0.2));
    bands[1] = band(mid_att, float3(0.2, 1.0, 0.3));
    bands[2] = band(treb_att, float3(0.3, 0.2, 1.0));
    float3 c = GetPixel(uv);
    ret = c;
    for (int i = 0; i < 3; i++)
        ret += bands[i].colour * bands[i].weight * 0.1 * (1.0 - c);
}
