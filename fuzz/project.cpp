// project.json as a bundle's manifest: RecordingProject::load() decodes the capture metadata, the look and the
// edit through the strict coder. Any input either loads or fails with tavrin::Error; what loads must save and
// load back to the same project, or a user could open a project that they cannot keep.

#include "FuzzSupport.h"

#include "Project/RecordingProject.h"
#include "Support/AtomicFile.h"

#include <QDir>

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString read = fuzz::scratchFolder(QStringLiteral("read.tavrin"));
    static const QString written = fuzz::scratchFolder(QStringLiteral("written.tavrin"));

    RecordingProject project;
    try {
        fuzz::writeScratchFile(
            QStringLiteral("read.tavrin/") + QLatin1String(RecordingProject::manifestFile), data, size);
        project = RecordingProject::load(read);
    } catch (const Error&) {
        return 0;
    }

    // Saved, loaded and saved again, the manifest must come out byte for byte as it was first saved.
    const QString manifest = QDir(written).filePath(QLatin1String(RecordingProject::manifestFile));
    try {
        project.url = written;
        project.saveManifest();
        const QByteArray first = AtomicFile::read(manifest);
        RecordingProject::load(written).saveManifest();
        if (AtomicFile::read(manifest) != first)
            fuzz::fail(
                QStringLiteral("a loaded project reads back different after saving:\n") + QString::fromUtf8(first));
    } catch (const Error& error) {
        fuzz::fail(QStringLiteral("a loaded project does not save and load back: %1 (%2)")
                       .arg(error.message(), error.detail()));
    }
    return 0;
}
