// The speech recogniser's functions that Tavrin calls (pocketsphinx's and sphinxbase's, which it brings with
// the maths libraries), loaded with the library when subtitles are first transcribed rather than at the
// program's start.

#include "Platform/Loading/LateLibrary.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <cstdarg>

namespace {

tavrin::LateLibrary& sphinx()
{
    static tavrin::LateLibrary library(TAVRIN_POCKETSPHINX_SONAME);
    return library;
}

} // namespace

TAVRIN_LATE_FUNCTION(sphinx(), void, err_set_logfp, (FILE * stream), (stream))
TAVRIN_LATE_FUNCTION(sphinx(), int, cmd_ln_free_r, (cmd_ln_t * config), (config))
TAVRIN_LATE_FUNCTION(sphinx(), arg_t const*, ps_args, (void), ())
TAVRIN_LATE_FUNCTION(sphinx(), ps_decoder_t*, ps_init, (cmd_ln_t * config), (config))
TAVRIN_LATE_FUNCTION(sphinx(), int, ps_free, (ps_decoder_t * decoder), (decoder))
TAVRIN_LATE_FUNCTION(sphinx(), int, ps_start_utt, (ps_decoder_t * decoder), (decoder))
TAVRIN_LATE_FUNCTION(sphinx(), int, ps_process_raw,
    (ps_decoder_t * decoder, int16 const* data, size_t samples, int noSearch, int fullUtterance),
    (decoder, data, samples, noSearch, fullUtterance))
TAVRIN_LATE_FUNCTION(sphinx(), int, ps_end_utt, (ps_decoder_t * decoder), (decoder))
TAVRIN_LATE_FUNCTION(sphinx(), uint8, ps_get_in_speech, (ps_decoder_t * decoder), (decoder))
TAVRIN_LATE_FUNCTION(sphinx(), ps_seg_t*, ps_seg_iter, (ps_decoder_t * decoder), (decoder))
TAVRIN_LATE_FUNCTION(sphinx(), ps_seg_t*, ps_seg_next, (ps_seg_t * segment), (segment))
TAVRIN_LATE_FUNCTION(sphinx(), char const*, ps_seg_word, (ps_seg_t * segment), (segment))
TAVRIN_LATE_FUNCTION(sphinx(), void, ps_seg_frames, (ps_seg_t * segment, int* first, int* last), (segment, first, last))

// The options come as name and value strings ended by a null pointer; a variadic call cannot be forwarded, so
// they are passed on as a fixed list of pointers, the null one and those after it ignored by the library.
extern "C" cmd_ln_t* cmd_ln_init(cmd_ln_t* config, arg_t const* definitions, int32 strict, ...)
{
    static auto* const real = sphinx().function<decltype(cmd_ln_init)>("cmd_ln_init");
    constexpr int kMost = 32; // strings: 16 options, more than the recogniser is ever given
    const char* strings[kMost + 1] = {};
    va_list list;
    va_start(list, strict);
    for (int i = 0; i < kMost; ++i) {
        strings[i] = va_arg(list, const char*);
        if (!strings[i])
            break;
    }
    va_end(list);
    const char* const* s = strings;
    return real(config, definitions, strict, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11],
        s[12], s[13], s[14], s[15], s[16], s[17], s[18], s[19], s[20], s[21], s[22], s[23], s[24], s[25], s[26], s[27],
        s[28], s[29], s[30], s[31], s[32]);
}
