float helper(float x);
float twice(float x) { return x * 2; }
float2 twice(float2 x) { return x * 2; }
void split(float x, out float lo, inout float hi) { lo = x * 0.5; hi += x; }
float helper(float x) { return twice(x) + 1; }
void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float lo;
    float hi = 1;
    split(_uv.x, lo, hi);
    float2 t = twice(_uv);
    _return_value = float4(lo, hi, t.x, helper(0.25));
}
