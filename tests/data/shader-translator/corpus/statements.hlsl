void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float x = 0, y = 1, z;
    z = x + y;
    {
        float inner = z * 2;
        x = inner;
    }
    if (x > 1) { y = 2; } else if (x > 0.5) { y = 3; } else { y = 4; }
    x++; --y; z = -z; z = +z;
    _return_value = float4(x, y, z, 1);
}
