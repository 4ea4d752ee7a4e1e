static const float weights[3] = { 0.25, 0.5, 0.25 };
void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float2 offsets[3] = { float2(-1, 0), float2(0, 0), float2(1, 0) };
    float acc = 0;
    for (int i = 0; i < 3; i++) acc += weights[i] * (offsets[i].x + 1);
    _return_value = float4(acc, weights[1], 0, 1);
}
