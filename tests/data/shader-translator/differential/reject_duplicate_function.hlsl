float f(float x) { return x; }
float f(float x) { return x * 2; }
void PS(float4 col : COLOR, out float4 o : COLOR) { o = col * f(1); }
