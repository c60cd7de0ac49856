// The project file checks: an edit written by an older version still reads, and saving only the manifest
// leaves the pointer timeline's file alone.
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestChecks.h"

#include <QFileInfo>
#include <QThread>

#include <cmath>

namespace tavrin::SelfTest {

namespace {

// An edit as an older version stored it: captions under "texts" without a kind or shape fields, a clip
// without a speed, no annotations, removed zooms or audio.
const char* const legacyEdit = R"({
    "cuts": {
        "segments": [
            { "id": "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "start": 0, "end": 6 }
        ]
    },
    "texts": [
        {
            "id": "3F2504E0-4F89-11D3-9A0C-0305E82C3302",
            "text": "Old caption",
            "start": 1,
            "end": 3,
            "color": { "r": 1, "g": 1, "b": 1, "a": 1 },
            "size": 0.055,
            "anchor": "bottom"
        }
    ]
})";

bool about(double value, double expected)
{
    return std::fabs(value - expected) < 0.001;
}

// The modification time of a file, absent when there is no such file.
std::optional<QDateTime> modified(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return info.fileTime(QFileDevice::FileModificationTime);
}

} // namespace

void checkLegacyProjectDecoding()
{
    const EditState edit = json::decode<EditState>(QByteArray(legacyEdit));
    if (edit.cuts.segments.size() != 1)
        fail(QStringLiteral("legacy cut list did not decode"));
    if (edit.annotations.size() != 1)
        fail(QStringLiteral("legacy caption did not migrate (%1 annotations)").arg(edit.annotations.size()));
    const Annotation& caption = edit.annotations.front();
    if (caption.kind != AnnotationKind::text)
        fail(QStringLiteral("migrated caption is not a text annotation"));
    if (caption.text != QLatin1String("Old caption"))
        fail(QStringLiteral("migrated caption lost its words"));
    if (caption.anchor != TextAnchor::bottom)
        fail(QStringLiteral("migrated caption lost its placement"));
    if (!about(caption.start, 1) || !about(caption.end, 3))
        fail(QStringLiteral("migrated caption lost its timing"));
    if (caption.filled || caption.from == QPointF(0, 0))
        fail(QStringLiteral("migrated caption did not pick up shape defaults"));
    pass(QStringLiteral("legacy bundle: captions migrate into annotations"));
}

void checkManifestSave(RecordingProject project)
{
    RecordingProject copy = project;
    copy.save();
    const QString cursorFile = copy.path(RecordingProject::cursorFile);
    const std::optional<QDateTime> before = modified(cursorFile);

    Annotation saved; // the look of a new text annotation
    saved.start = 0;
    saved.end = 1;
    saved.text = QStringLiteral("Saved");
    copy.edits.annotations = { saved };

    // Long enough that a rewrite of cursor.json would show in its modification time.
    QThread::msleep(50);
    copy.saveManifest();
    if (modified(cursorFile) != before)
        fail(QStringLiteral("saving edits rewrote cursor.json"));

    const RecordingProject loaded = RecordingProject::load(copy.url);
    if (loaded.edits.annotations.empty() || loaded.edits.annotations.front().text != QLatin1String("Saved"))
        fail(QStringLiteral("saveManifest did not persist the edits"));
    if (loaded.timeline.events.size() != project.timeline.events.size())
        fail(QStringLiteral("saveManifest lost the cursor timeline"));

    // The bundle holds the fixture again for the checks that follow.
    project.save();
    pass(QStringLiteral("editor saves write project.json only; cursor.json untouched"));
}

} // namespace tavrin::SelfTest
