// The GIF tests' decoders (Qt's reader, FFmpeg's tools) and block walker, built into these tests as well.
#include "Export/Gif/GifTestSupport.cpp"
