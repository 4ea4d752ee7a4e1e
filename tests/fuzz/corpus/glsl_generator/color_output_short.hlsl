// A colour output shorter than a float4 fills the target's first components.
// pixel 2 1: 0.375 0.625 0 0
void PS(float2 uv : TEXCOORD0, out float2 o : COLOR)
{
    o = uv.yx;
}
