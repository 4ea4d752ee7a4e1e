// A random user texture, tiled at its own size, seeps into the picture.
sampler2D sampler_rand00;

shader_body
{
    float2 tiles = uv * texsize.xy * texsize_rand00.zw;
    float3 tex = tex2D(sampler_rand00, tiles + time * 0.01).xyz;
    ret = tex2D(sampler_main, uv).xyz * 0.96 + tex * 0.02 * (1.0 + vol_att);
}
