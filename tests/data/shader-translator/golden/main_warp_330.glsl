void main() {
    vec4 _vDiffuse;
    _vDiffuse = frag_COLOR;
    vec4 _uv;
    _uv = frag_TEXCOORD0;
    vec2 _rad_ang;
    _rad_ang = frag_TEXCOORD1;
    vec4 _return_value;
    PS(_vDiffuse, _uv, _rad_ang, _return_value);
    rast_FragData[0] = _return_value;
}
