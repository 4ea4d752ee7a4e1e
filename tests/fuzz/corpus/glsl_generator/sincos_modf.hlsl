void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float s, c;
    sincos(_uv.x * 3.14159, s, c);
    float whole;
    float part = modf(2.75, whole);
    float2 whole2;
    float2 part2 = modf(float2(-1.5, _uv.y), whole2);
    _return_value = float4(s, c, part + whole * 0.1, part2.x + whole2.x);
}
