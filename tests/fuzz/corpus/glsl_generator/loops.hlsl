void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float acc = 0;
    for (int i = 0; i < 10; i++) {
        if (i == 3) continue;
        if (i > 7) break;
        acc += i;
    }
    int j = 0;
    while (j < 4) { acc += 0.5; j++; }
    for (float t = 0; t < 1; t += 0.25) acc -= t;
    _return_value = float4(acc / 32, 0, 0, 1);
}
