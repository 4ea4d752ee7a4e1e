void PS(float4 col : COLOR, out float4 o : COLOR) { float a = (col.x, col.y); o = a; }
