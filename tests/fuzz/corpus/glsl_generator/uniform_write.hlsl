uniform float4 _c2;
uniform float gain;
float scaled(float x) { gain = gain * 2; return x * gain; }
void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float acc = 0;
    for (int i = 0; i < 3; i++) {
        acc += gain;
        gain = gain + 1;
    }
    _c2.x += 1;
    _return_value = float4(acc, scaled(1), _c2.x, 1);
}
