Texture2D t;
SamplerState ss;
void PS(float4 col : COLOR, float2 uv : TEXCOORD0, out float4 o : COLOR) { o = t.Sample(ss, uv); }
