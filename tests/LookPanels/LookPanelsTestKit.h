#pragma once

// A real document over a project bundle in a temporary folder, and a prompter that answers file panels as the
// test says, for the inspector and the look panels.

#include "Project/ProjectDocument.h"
#include "Shell/Prompter.h"
#include "TestSupport/EditFixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace tavrin::test {

// Answers each file panel with the next queued answer (cancel when none is queued) and records the panels and the
// alerts asked.
class AnsweringPrompter : public Prompter {
public:
    AnsweringPrompter() { Prompter::install(this); }
    ~AnsweringPrompter() override { Prompter::install(nullptr); }

    std::deque<std::optional<QStringList>> answers;
    std::vector<FilePanel> panels;
    std::vector<Alert> alerts;

    void alert(QWidget*, const Alert& alert, std::function<void(int)> answer) override
    {
        alerts.push_back(alert);
        answer(-1);
    }
    void chooseFiles(QWidget*, const FilePanel& panel, std::function<void(std::optional<QStringList>)> answer) override
    {
        panels.push_back(panel);
        std::optional<QStringList> next;
        if (!answers.empty()) {
            next = answers.front();
            answers.pop_front();
        }
        answer(next);
    }
    void askText(QWidget*, const TextPrompt&, std::function<void(std::optional<QString>)> answer) override
    {
        answer(std::nullopt);
    }
};

struct DocumentWorld {
    QTemporaryDir folder;
    std::unique_ptr<ProjectDocument> document;
    int projectChanges = 0;

    explicit DocumentWorld(const CaptureMetadata& metadata = test::metadata(), std::vector<Annotation> annotations = {})
    {
        EXPECT_TRUE(folder.isValid());
        RecordingProject project = test::project(folder.filePath(QStringLiteral("p.tavrin")), metadata);
        project.edits.annotations = std::move(annotations);
        document = std::make_unique<ProjectDocument>(project,
            DocumentServices { Autosave(Autosave::directoryIn(folder.filePath(QStringLiteral("support")))),
                RecentProjects(folder.filePath(QStringLiteral("Tavrin.conf"))), {}, {} });
        QObject::connect(document.get(), &ProjectDocument::projectChanged, [this] { ++projectChanges; });
    }

    const RenderSettings& render() const { return document->project().render; }
    const EditState& edits() const { return document->project().edits; }
    QString path(const QString& name) const { return folder.filePath(name); }
};

} // namespace tavrin::test
