#pragma once

// A document test's world: bundles, a support folder with the recovery slot, a settings file for the recent
// list, a private Trash, and an autosave timer the test fires by hand.

#include "Project/ProjectDocument.h"
#include "Support/AtomicFile.h"
#include "TestSupport/ManualTimer.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/SignalCount.h"
#include "TestSupport/TestFiles.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <memory>

namespace tavrin::test {

class DocumentFixture : public testing::Test {
protected:
    DocumentServices services() const
    {
        auto log = m_timer;
        return DocumentServices{
            Autosave(Autosave::directoryIn(m_trash.folder(QStringLiteral("support")))),
            RecentProjects(settingsFile()),
            [log] { return std::make_unique<ManualTimer>(log); },
        };
    }
    QString settingsFile() const { return m_trash.folder(QStringLiteral("config")) + QStringLiteral("/Tavrin.conf"); }
    Autosave autosave() const { return services().autosave; }
    QString work() const { return m_trash.folder(); }

    std::unique_ptr<ProjectDocument> open(const RecordingProject& project) const
    {
        return std::make_unique<ProjectDocument>(project, services());
    }

    PrivateTrash m_trash;
    std::shared_ptr<TimerLog> m_timer = std::make_shared<TimerLog>(); // the documents' autosave timer
};

// An edit that moves one annotation in or out: easy to tell apart and to compare.
inline void addAnnotation(EditState& edits, double start, const QUuid& id = QUuid::createUuid())
{
    Annotation a;
    a.id = id;
    a.start = start;
    a.end = start + 1;
    edits.annotations.push_back(a);
}

} // namespace tavrin::test
