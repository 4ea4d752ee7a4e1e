void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    int a = 17;
    int b = a % 5;
    int c = a / 3;
    int d = 5;
    bool e = (a > 3) && !(b == 1);
    int f = (int)(_uv.x * 10);
    float g = (float)c / 2;
    _return_value = float4(b / 4.0, g, e ? 1 : 0, f + d);
}
