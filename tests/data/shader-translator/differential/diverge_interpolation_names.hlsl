void PS(float4 col : COLOR, out float4 o : COLOR)
{
    float sample = col.x;
    float linear = col.y;
    float k = (sample + linear) * 2;
    o = float4(k, sample, linear, 1);
}
