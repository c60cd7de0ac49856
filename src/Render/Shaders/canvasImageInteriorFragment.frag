#version 330 core
// The inside of an opaque screenshot canvas picture with no blur rectangles, where its rounded rectangle covers
// whole pixels: the picture alone, none of the edge's, shadow's and blur's arithmetic (a software renderer spends
// it on every pixel it shades, most of a canvas frame's time). The compositor draws the ring around it, edge and
// shadow, with canvasImageFragment. The same rows as that shader; u_rows[0] is the interior's rectangle.
uniform vec4 u_rows[6];
uniform sampler2D u_texture0; // the picture, mipmapped
in vec2 v_pixel;
out vec4 fragColour;

void main()
{
    vec2 pictureOrigin = u_rows[1].xy;
    vec2 pictureSize = max(u_rows[1].zw, vec2(1e-3));
    vec4 crop = u_rows[4];
    fragColour = texture(u_texture0, crop.xy + (v_pixel - pictureOrigin) / pictureSize * crop.zw);
}
