#version 330 core
// The camera bubble's square, grown by room for its shadow. u_rows[0]: bubble x, y, width, height;
// u_rows[1]: output width, height, corner radius, mirrored.
uniform vec4 u_rows[2];
out vec2 v_pixel;

void main()
{
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    float margin = max(u_rows[0].z, u_rows[0].w) * 0.12 + 2.0;
    vec2 pixel = u_rows[0].xy - margin + corner * (u_rows[0].zw + 2.0 * margin);
    v_pixel = pixel;
    gl_Position = vec4(pixel / u_rows[1].xy * 2.0 - 1.0, 0.0, 1.0);
}
