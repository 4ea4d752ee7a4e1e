void PS(float4 col : COLOR, out float4 o : COLOR) { o = col * 1.0.x; }
