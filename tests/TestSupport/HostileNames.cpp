#include "TestSupport/HostileNames.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin::test {

HostileNames::HostileNames(const QString& folder)
    : m_pipe(QDir(folder).filePath(QStringLiteral("pipe")))
{
    if (::mkfifo(QFile::encodeName(m_pipe).constData(), 0600) != 0)
        qFatal("could not make the named pipe %s", qPrintable(m_pipe));
    // A file's name holds no "/": the pipe's path is spelled with entities, which a reader of markup resolves; the
    // other names spell no "/" either.
    QString spelled = m_pipe;
    spelled.replace(QLatin1Char('/'), QStringLiteral("&#47;"));
    m_names = {
        { "a picture of a named pipe", QStringLiteral("<img src=\"%1\">").arg(spelled) },
        { "a 300 px font", QStringLiteral("<p style=\"font-size:300px\">HUGE") },
        { "entities", QStringLiteral("&lt;i&gt;Slanted&lt;&#47;i&gt; &amp; co") },
        { "tags and an ampersand", QStringLiteral("<b>Bold & <u>underlined") },
    };
    for (const Name& name : m_names)
        if (name.name.contains(QLatin1Char('/')))
            qFatal("%s is no file name", qPrintable(name.name));
    const QByteArray path = QFile::encodeName(m_pipe);
    m_watch = std::thread([this, path] {
        // Opening the pipe for writing without waiting succeeds only while a reader has it open (or waits in its
        // open): that reader then sees the end of the pipe.
        while (!m_stop) {
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_opened = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

HostileNames::~HostileNames()
{
    m_stop = true;
    m_watch.join();
}

} // namespace tavrin::test
