void PS(float4 col : COLOR, out float4 o : COLOR) { float2 v = col.xy; o = v.z; }
