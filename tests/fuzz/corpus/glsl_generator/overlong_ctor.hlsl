float4 PS() : COLOR { float2x2 m = {1.0, 2.0, 3.0, 4.0, 5.0}; return m._m00; }
