uniform float4x4 m;
void PS(float4 col : COLOR, out float4 o : COLOR)
{
    o = m * col;
}
