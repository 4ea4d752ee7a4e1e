struct S { float a; };
struct S { float b; };
void PS(float4 col : COLOR, out float4 o : COLOR) { o = col; }
