#version 110
#extension GL_ARB_shader_texture_lod : require
vec2 matrix_row0(mat2 m, int i) { return vec2( m[0][i], m[1][i] ); }
vec3 matrix_row0(mat3 m, int i) { return vec3( m[0][i], m[1][i], m[2][i] ); }
vec4 matrix_row0(mat4 m, int i) { return vec4( m[0][i], m[1][i], m[2][i], m[3][i] ); }
mat3 matrix_ctor0(mat4 m) { return mat3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]); }
mat2 matrix2_ctor0(mat4 m) { return mat2(m[0].xy, m[1].xy); }
mat2 matrix2_ctor0(mat3 m) { return mat2(m[0].xy, m[1].xy); }
vec2 matrix_mul0(mat2 m, vec2 v) { return m[0] * v.x + m[1] * v.y; }
vec2 matrix_mul0(vec2 v, mat2 m) { return vec2(dot(m[0], v), dot(m[1], v)); }
vec3 matrix_mul0(mat3 m, vec3 v) { return m[0] * v.x + m[1] * v.y + m[2] * v.z; }
vec3 matrix_mul0(vec3 v, mat3 m) { return vec3(dot(m[0], v), dot(m[1], v), dot(m[2], v)); }
vec4 matrix_mul0(mat4 m, vec4 v) { return m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w; }
vec4 matrix_mul0(vec4 v, mat4 m) { return vec4(dot(m[0], v), dot(m[1], v), dot(m[2], v), dot(m[3], v)); }
void clip0(float x) { if (x < 0.0) discard;  }
void clip0(vec2  x) { if (any(lessThan(x, vec2(0.0, 0.0)))) discard;  }
void clip0(vec3  x) { if (any(lessThan(x, vec3(0.0, 0.0, 0.0)))) discard;  }
void clip0(vec4  x) { if (any(lessThan(x, vec4(0.0, 0.0, 0.0, 0.0)))) discard;  }
vec4 tex2Dlod0(sampler2D samp, vec4 texCoord) { return texture2DLod(samp, texCoord.xy, texCoord.w);  }
vec4 tex2Dgrad0(sampler2D samp, vec2 texCoord, vec2 dx, vec2 dy) { return texture2DGradARB(samp, texCoord, dx, dy);  }
vec4 tex2Dbias0(sampler2D samp, vec4 texCoord) { return texture2D(samp, texCoord.xy, texCoord.w);  }
vec4 tex3Dlod0(sampler3D samp, vec4 texCoord) { return texture3DLod(samp, texCoord.xyz, texCoord.w);  }
vec4 texCUBEbias0(samplerCube samp, vec4 texCoord) { return textureCube(samp, texCoord.xyz, texCoord.w);  }
vec4 texCUBElod0(samplerCube samp, vec4 texCoord) { return textureCubeLod(samp, texCoord.xyz, texCoord.w);  }
float modf0(float x, out float ip) { ip = sign(x) * floor(abs(x)); return x - ip; }
vec2 modf0(vec2 x, out vec2 ip) { ip = sign(x) * floor(abs(x)); return x - ip; }
vec3 modf0(vec3 x, out vec3 ip) { ip = sign(x) * floor(abs(x)); return x - ip; }
vec4 modf0(vec4 x, out vec4 ip) { ip = sign(x) * floor(abs(x)); return x - ip; }
float fmod0(float x, float y) { float q = x / y; return x - y * (sign(q) * floor(abs(q))); }
vec2 fmod0(vec2 x, vec2 y) { vec2 q = x / y; return x - y * (sign(q) * floor(abs(q))); }
vec3 fmod0(vec3 x, vec3 y) { vec3 q = x / y; return x - y * (sign(q) * floor(abs(q))); }
vec4 fmod0(vec4 x, vec4 y) { vec4 q = x / y; return x - y * (sign(q) * floor(abs(q))); }
vec2  m_scalar_swizzle20(float x) { return  vec2(x, x); }
ivec2 m_scalar_swizzle20(int   x) { return ivec2(x, x); }
vec3  m_scalar_swizzle30(float x) { return  vec3(x, x, x); }
ivec3 m_scalar_swizzle30(int   x) { return ivec3(x, x, x); }
vec4  m_scalar_swizzle40(float x) { return  vec4(x, x, x, x); }
ivec4 m_scalar_swizzle40(int   x) { return ivec4(x, x, x, x); }
void sincos0(float x, out float s, out float c) { s = sin(x); c = cos(x); }
void sincos0(vec2 x, out vec2 s, out vec2 c) { s = sin(x); c = cos(x); }
void sincos0(vec3 x, out vec3 s, out vec3 c) { s = sin(x); c = cos(x); }
void sincos0(vec4 x, out vec4 s, out vec4 c) { s = sin(x); c = cos(x); }
vec2 bvecTernary0(bvec2 cond, vec2 trueExpr, vec2 falseExpr) { vec2 ret; ret.x = cond.x ? trueExpr.x : falseExpr.x; ret.y = cond.y ? trueExpr.y : falseExpr.y; return ret; }
vec3 bvecTernary0(bvec3 cond, vec3 trueExpr, vec3 falseExpr) { vec3 ret; ret.x = cond.x ? trueExpr.x : falseExpr.x; ret.y = cond.y ? trueExpr.y : falseExpr.y; ret.z = cond.z ? trueExpr.z : falseExpr.z; return ret; }
vec4 bvecTernary0(bvec4 cond, vec4 trueExpr, vec4 falseExpr) { vec4 ret; ret.x = cond.x ? trueExpr.x : falseExpr.x; ret.y = cond.y ? trueExpr.y : falseExpr.y; ret.z = cond.z ? trueExpr.z : falseExpr.z; ret.w = cond.w ? trueExpr.w : falseExpr.w; return ret; }
mat2 mat2_from_int_int_int_int(int a, int b, int c, int d) { return mat2(a,c,b,d); }
