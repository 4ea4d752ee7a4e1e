void PS(float4 col : COLOR, out float4 o : COLOR)
{
    int i = 1;
    switch (i) { case 1: o = col; break; default: o = 0; break; }
}
