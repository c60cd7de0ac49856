// The media layer's test helpers (ffmpeg on the command line, decoded pictures), built into these tests too.
#include "Platform/Media/MediaTestSupport.cpp"
