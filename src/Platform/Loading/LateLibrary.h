#pragma once

#include <mutex>
#include <string>

namespace tavrin {

// A shared library the program loads on first use instead of with the program: libavfilter (with the codecs,
// voices and maths libraries it brings, about thirty more), libheif and the speech recogniser are needed only by
// a few features, and each library loaded at the start is mapped and relocated before main() runs. The program
// does not link these libraries; it defines their functions it calls (TAVRIN_LATE_FUNCTION) as forwards to the
// library's own, found when first called. Any thread.
class LateLibrary {
public:
    // soname: the name the dynamic loader finds the library by (its SONAME, "libavfilter.so.8").
    explicit LateLibrary(const char* soname)
        : m_soname(soname)
    {
    }
    LateLibrary(const LateLibrary&) = delete;
    LateLibrary& operator=(const LateLibrary&) = delete;

    // The library's function of that name (or of a library it depends on). Throws Error, its detail the loader's
    // words, when the library is not installed or lacks the function; a library that failed to load is not tried
    // again.
    void* symbol(const char* name);
    template <class Function> Function* function(const char* name)
    {
        return reinterpret_cast<Function*>(symbol(name));
    }

private:
    const char* m_soname;
    std::once_flag m_loaded;
    void* m_handle = nullptr;
    std::string m_failure;
};

} // namespace tavrin

// Defines the C function name (declared by the library's header, with that return type and parameter list) as
// a forward to the one in library, found on its first call. args names the parameters in order, in parentheses.
#define TAVRIN_LATE_FUNCTION(library, returns, name, parameters, args)                                             \
    extern "C" returns name parameters                                                                               \
    {                                                                                                                \
        static auto* const real = (library).function<decltype(name)>(#name);                                         \
        return real args;                                                                                            \
    }
