#pragma once

// A timeline over real parts: a project bundle with an index-coded capture.mov, its document (with the real
// autosave timer, into the test's folder) and a preview controller playing it.

#include "Project/ProjectDocument.h"
#include "TestSupport/EditFixtures.h"
#include "TestSupport/PreviewFixtures.h"
#include "Timeline/TimelineModel.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tavrin::test {

struct TimelineWorld {
    QTemporaryDir folder;
    std::unique_ptr<ProjectDocument> document;
    std::unique_ptr<PreviewController> preview;
    std::unique_ptr<TimelineModel> model;

    // A 12 s recording at 10 fps whose edit is `cuts` (the initial edit when empty) with the annotations; the
    // imported clips read clips/b.mov, a 6 s movie. Without preview the model has none.
    TimelineWorld(std::vector<ClipSegment> cuts = {}, std::vector<Annotation> annotations = {}, bool withPreview = true)
    {
        EXPECT_TRUE(folder.isValid());
        RecordingProject project
            = indexedProject(folder.filePath(QStringLiteral("t.tavrin")), { .frameCount = 120, .fps = 10 });
        writeMovie(project.path(RecordingProject::clipsFolder) + QStringLiteral("/b.mov"),
            { .frameCount = 60, .fps = 10, .firstIndex = 200 });
        project.edits.cuts.segments = std::move(cuts);
        if (project.edits.cuts.segments.empty() && withPreview)
            project.edits.cuts.segments.push_back(clip(0, 12));
        project.edits.annotations = std::move(annotations);
        document = std::make_unique<ProjectDocument>(project,
            DocumentServices { Autosave(Autosave::directoryIn(folder.filePath(QStringLiteral("support")))),
                RecentProjects(folder.filePath(QStringLiteral("Tavrin.conf"))), {}, {} });
        if (withPreview)
            preview = openPreview(project);
        model = std::make_unique<TimelineModel>(document.get(), preview.get());
    }

    const EditState& edits() const { return document->project().edits; }
    QUndoStack& undo() const { return *document->undoStack(); }
};

} // namespace tavrin::test
