void PS(float4 col : COLOR, out float4 o : COLOR) { int i = ~col.x; o = col; }
