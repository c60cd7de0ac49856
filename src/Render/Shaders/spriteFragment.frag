#version 330 core
// Texture 0 over the whole quad, times the opacity (u_rows[1].z). The texture is premultiplied, so is the result.
uniform vec4 u_rows[2];
uniform sampler2D u_texture0;
in vec2 v_uv;
out vec4 fragColour;

void main()
{
    fragColour = texture(u_texture0, v_uv) * clamp(u_rows[1].z, 0.0, 1.0);
}
