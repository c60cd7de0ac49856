// libavfilter's functions that Tavrin calls, loaded with the library when a filter graph is first made (an
// export's or a playing preview's sound, a movie's conversion) rather than at the program's start.

#include "Platform/Media/LateFilters.h"

#include "Platform/Loading/LateLibrary.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <QtConcurrent/QtConcurrentRun>

namespace tavrin {

namespace {

// The loader and all the forwards below share this one object, so the library is opened once.
// Being a local static, it is built on the first call, even when threads race to it.
LateLibrary& filters()
{
    // Construction only stores the name; the library is opened by the first symbol lookup.
    static LateLibrary library(TAVRIN_AVFILTER_SONAME);
    return library;
}

} // namespace

// Returns at once and drops the future. A graph made while loading is still under way waits inside
// symbol() for that same load instead of starting another.
void LateFilters::loadAhead()
{
    (void)QtConcurrent::run([] {
        try {
            // The function is looked up but not called; the lookup is what opens the library.
            filters().symbol("avfilter_version");
        } catch (const std::exception&) {
            // The first graph reports it.
        }
    });
}

} // namespace tavrin

using tavrin::filters;

// Each forward keeps the pointer it finds on its first call. When the lookup fails it throws Error
// instead of returning a libavfilter code, and the next call looks again.
TAVRIN_LATE_FUNCTION(filters(), const AVFilter*, avfilter_get_by_name, (const char* name), (name))
TAVRIN_LATE_FUNCTION(filters(), AVFilterGraph*, avfilter_graph_alloc, (void), ())
TAVRIN_LATE_FUNCTION(filters(), int, avfilter_graph_create_filter,
    (AVFilterContext * *context, const AVFilter* filter, const char* name, const char* args, void* opaque,
        AVFilterGraph* graph),
    (context, filter, name, args, opaque, graph))
TAVRIN_LATE_FUNCTION(filters(), int, avfilter_graph_config, (AVFilterGraph * graph, void* log), (graph, log))
TAVRIN_LATE_FUNCTION(filters(), void, avfilter_graph_free, (AVFilterGraph * *graph), (graph))
TAVRIN_LATE_FUNCTION(filters(), AVFilterInOut*, avfilter_inout_alloc, (void), ())
TAVRIN_LATE_FUNCTION(filters(), void, avfilter_inout_free, (AVFilterInOut * *list), (list))
TAVRIN_LATE_FUNCTION(filters(), int, avfilter_graph_parse_ptr,
    (AVFilterGraph * graph, const char* chain, AVFilterInOut** inputs, AVFilterInOut** outputs, void* log),
    (graph, chain, inputs, outputs, log))
TAVRIN_LATE_FUNCTION(filters(), AVRational, av_buffersink_get_time_base, (const AVFilterContext* sink), (sink))
TAVRIN_LATE_FUNCTION(filters(), int, av_buffersink_get_frame, (AVFilterContext * sink, AVFrame* frame), (sink, frame))
TAVRIN_LATE_FUNCTION(filters(), int, av_buffersrc_add_frame_flags, (AVFilterContext * source, AVFrame* frame, int flags),
    (source, frame, flags))
TAVRIN_LATE_FUNCTION(filters(), int, av_buffersrc_close, (AVFilterContext * source, int64_t pts, unsigned flags),
    (source, pts, flags))
