// The sound test kit of the audio tests and the media layer's test helpers, built into these tests too.
#include "Export/Mp4/Audio/SoundTestKit.cpp"
#include "Platform/Media/MediaTestSupport.cpp"
