void PS(float4 col : COLOR, out float4 o : COLOR) { bool b = any(col.xyz > 0.5); o = b ? col : 0; }
