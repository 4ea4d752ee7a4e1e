void PS(float4 col : COLOR, out float4 o : COLOR) { int i = 1 << 2; o = col * i; }
