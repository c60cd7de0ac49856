#include "Platform/Loading/LateLibrary.h"

#include "Support/Error.h"

#include <dlfcn.h>

namespace tavrin {

void* LateLibrary::symbol(const char* name)
{
    std::call_once(m_loaded, [this] {
        // RTLD_LOCAL: its symbols stay out of the program's namespace, so they never stand in for another
        // library's.
        m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            m_failure = dlerror();
    });
    const QString library = QString::fromLatin1(m_soname);
    if (!m_handle)
        throw Error(QStringLiteral("The library %1 is not installed.").arg(library), QString::fromStdString(m_failure));
    dlerror();
    void* found = dlsym(m_handle, name);
    if (!found) {
        const char* why = dlerror();
        throw Error(QStringLiteral("The library %1 lacks %2.").arg(library, QString::fromLatin1(name)),
            QString::fromLatin1(why ? why : ""));
    }
    return found;
}

} // namespace tavrin
