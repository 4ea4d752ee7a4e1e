uniform float4 c0;
void PS(float4 col : COLOR, out float4 o : COLOR)
{
    float acc = 0;
    [unroll] for (int i = 0; i < 4; i++) acc += col.x * i;
    int k = 0;
    while (k < 3) { acc -= 0.1; k++; if (acc < 0) break; }
    if (acc > 1) { acc = 1; } else if (acc < 0.5) acc *= 2; else { acc /= 2; }
    { float inner = acc * c0.x; acc = inner; }
    float a[2], b;
    a[0] = acc;
    a[1] = 2;
    b = a[0] + a[1];
    o = float4(acc, b, 0, 1);
}
