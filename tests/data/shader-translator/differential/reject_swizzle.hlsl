void PS(float4 col : COLOR, out float4 o : COLOR)
{
    o = col.xyzwx;
}
