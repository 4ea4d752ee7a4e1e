void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float quarter = 1.0 / 4.0;
    float third = 1.0 / 3.0;
    float big = 43758.5453;
    float small = 1e-3;
    float whole = 2.0;
    int i = 7 / 2;
    float n = frac(sin(dot(_uv, float2(12.9898, 78.233))) * big);
    _return_value = float4(quarter, third + small, n, whole * i / 7);
}
