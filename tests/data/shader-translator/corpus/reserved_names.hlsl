float mix(float input, float output) { return input * 0.25 + output; }
float main(float filter) { return filter * 2; }
void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float fract = 0.5;
    float mod = mix(fract, 0.125);
    _return_value = float4(mod, main(0.25), fract, 1);
}
