uniform float4x3 m;
void PS(float4 col : COLOR, out float4 o : COLOR) { o = col * m._14; }
