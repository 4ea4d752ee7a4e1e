cbuffer B { float4x4 m; float a[4]; };
struct S { float4 c : COLOR0; };
S PS(float4 p : SV_Position) { S s; s.c = m[1] + a[2]; return s; }
