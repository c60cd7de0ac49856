#pragma once

// An editor over real parts: a project bundle with an index-coded capture.mov, its document, preferences in the
// test's folder, the application's compositor, and notices on a clock the test moves by hand.

#include "Editor/EditorModel.h"
#include "Editor/EditorNotices.h"
#include "Project/ProjectDocument.h"
#include "Shell/Preferences.h"
#include "TestSupport/EditFixtures.h"
#include "TestSupport/PreviewFixtures.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace tavrin::test {

// Time moved by the test: a wake fires when advanceTo passes its time and its handle still lives.
class ManualNoticeClock : public NoticeClock {
public:
    std::shared_ptr<void> after(double seconds, std::function<void()> fire) override;
    void advanceTo(double time);
    double now() const { return m_now; }

private:
    struct Wake {
        double at;
        std::function<void()> fire;
        std::weak_ptr<void> handle;
    };
    double m_now = 0;
    std::vector<Wake> m_wakes;
};

// The documents' services of a test: autosaves under "support" and recents in "Tavrin.conf" of the folder.
DocumentServices documentServicesIn(const QTemporaryDir& folder);

// A 1600 × 1000 capture (800 × 500 points) with clicks at 1 s and 4 s far apart, which the automatic zoom turns
// into zooms over 0.5-2 s and 3.5-5 s.
void clickedTwice(RecordingProject& project);

struct EditorWorld {
    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<ProjectDocument> document;
    ManualNoticeClock* clock = nullptr;
    std::unique_ptr<EditorModel> model;

    // "Demo.tavrin": a 12 s recording at 10 fps, 64 × 48, with the edit `change` makes of the initial one;
    // audio/take.wav is a 3 s tone and clips/b.mov a 6 s movie for edits that use them.
    explicit EditorWorld(const std::function<void(RecordingProject&)>& change = {});

    DocumentServices services() const;
    RecordingProject& initial() { return m_initial; }
    // Waits until the preview is ready (or failed).
    bool prepared() const;
    // Waits until every reload started so far has ended.
    bool reloadsSettled(int started) const;
    const EditState& edits() const { return document->project().edits; }

private:
    RecordingProject m_initial;
};

} // namespace tavrin::test

namespace tavrin::test {

// What another X client reads from the clipboard through xclip with these arguments (after "-selection
// clipboard -o"); this program serves the request from its event loop, which turns meanwhile.
QString xclipOutput(const QStringList& arguments);

} // namespace tavrin::test
