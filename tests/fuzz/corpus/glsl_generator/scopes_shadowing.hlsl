float g = 0.25;
float shade(float a)
{
    float g = a * 2;
    { float a = 0.5; g += a; }
    for (int i = 0; i < 2; i++) { { int i = 1; g += i; } }
    for (int i = 0; i < 2; i++) { g += i; }
    return g;
}
void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float x = shade(_uv.x);
    if (x > 1) { float y = 1; x += y; } else { float y = 2; x -= y; }
    _return_value = float4(x, g, 0, 1);
}
