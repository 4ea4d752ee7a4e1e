// Globals without an initialiser and not static are uniforms, samplers included; so
// are the entry's uniform parameters.
// uniform tint: 0.25 0.5 0.75 1
// uniform t: 0
// uniform scale: 2
// pixel 1 1: 0.8 1.3 1.8 2.3
sampler2D t;
float4 tint;
static float4 zero;
void PS(float2 uv : TEXCOORD0, uniform float scale, out float4 o : COLOR)
{
    zero = 0;
    o = tint * scale + tex2D(t, uv).r + zero;
}
