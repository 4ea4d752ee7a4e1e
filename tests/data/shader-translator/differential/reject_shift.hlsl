void PS(float4 col : COLOR, out float4 o : COLOR)
{
    int i = 1;
    int j = i +* 2;
    o = col;
}
