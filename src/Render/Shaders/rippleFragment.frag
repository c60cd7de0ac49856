#version 330 core
// A ring of the radius and line width around the centre, with anti-aliased edges, in the colour times the alpha.
uniform vec4 u_rows[3];
in vec2 v_pixel;
out vec4 fragColour;

void main()
{
    float radius = max(u_rows[0].z, 0.0);
    float halfWidth = max(u_rows[0].w, 0.0) * 0.5;
    float d = abs(length(v_pixel - u_rows[0].xy) - radius) - halfWidth;
    float coverage = clamp(0.5 - d, 0.0, 1.0);
    vec4 colour = clamp(u_rows[2], 0.0, 1.0);
    float alpha = clamp(u_rows[1].z, 0.0, 1.0) * coverage * colour.a;
    fragColour = vec4(colour.rgb * alpha, alpha);
}
