void PS(float4 col : COLOR, out float4 o : COLOR) { int i = 0; do { i++; } while (i < 3); o = col * i; }
