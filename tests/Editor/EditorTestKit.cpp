#include "EditorTestKit.h"

#include "Render/RenderEngine.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/Tones.h"
#include "TestSupport/Waiting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <algorithm>

namespace tavrin::test {

namespace {

// The editor tests' windows live on an X server of this program's own, with a window manager: which window is
// active is then decided by this program alone, never by another test program showing windows at the same time.
PrivateXServer* const kServer = serverForTheApplication();
const bool kManaged = kServer->startWindowManager();

} // namespace

std::shared_ptr<void> ManualNoticeClock::after(double seconds, std::function<void()> fire)
{
    auto handle = std::make_shared<int>(0);
    m_wakes.push_back({ m_now + seconds, std::move(fire), handle });
    return handle;
}

void ManualNoticeClock::advanceTo(double time)
{
    for (;;) {
        auto due = std::min_element(
            m_wakes.begin(), m_wakes.end(), [](const Wake& a, const Wake& b) { return a.at < b.at; });
        if (due == m_wakes.end() || due->at > time)
            break;
        Wake wake = std::move(*due);
        m_wakes.erase(due);
        m_now = wake.at;
        if (!wake.handle.expired())
            wake.fire();
    }
    m_now = time;
}

EditorWorld::EditorWorld(const std::function<void(RecordingProject&)>& change)
{
    EXPECT_TRUE(folder.isValid());
    m_initial = indexedProject(folder.filePath(QStringLiteral("Demo.tavrin")), { .frameCount = 120, .fps = 10 });
    writeMovie(m_initial.path(RecordingProject::clipsFolder) + QStringLiteral("/b.mov"),
        { .frameCount = 60, .fps = 10, .firstIndex = 200 });
    writeMonoWav(
        m_initial.path(RecordingProject::audioFolder) + QStringLiteral("/take.wav"), { { 440, 3 } }, 0.3, 48000);
    if (change)
        change(m_initial);
    m_initial.saveManifest();
    preferences = std::make_unique<Preferences>(folder.filePath(QStringLiteral("Tavrin.conf")));
    document = std::make_unique<ProjectDocument>(m_initial, services());
    auto manual = std::make_unique<ManualNoticeClock>();
    clock = manual.get();
    model = std::make_unique<EditorModel>(document.get(), RenderEngine::shared(), *preferences, std::move(manual));
}

void clickedTwice(RecordingProject& p)
{
    p.metadata.pixelSize = QSizeF(1600, 1000);
    p.metadata.pointSize = QSizeF(800, 500);
    p.metadata.scale = 2;
    p.metadata.hasClickEvents = true;
    p.timeline.events = { { 1, 100, 100, CursorEventKind::leftDown }, { 4, 700, 400, CursorEventKind::leftDown } };
    p.render.zoom.leadIn = 0.5;
    p.render.zoom.holdOut = 1;
}

DocumentServices documentServicesIn(const QTemporaryDir& folder)
{
    return { Autosave(Autosave::directoryIn(folder.filePath(QStringLiteral("support")))),
        RecentProjects(folder.filePath(QStringLiteral("Tavrin.conf"))), {}, {} };
}

DocumentServices EditorWorld::services() const
{
    return documentServicesIn(folder);
}

bool EditorWorld::prepared() const
{
    return waitTurningEvents([&] { return model->controller() || model->loadError(); }, 30);
}

bool EditorWorld::reloadsSettled(int started) const
{
    return waitTurningEvents([&] { return model->reloadsEnded() >= started; }, 30);
}

} // namespace tavrin::test

namespace tavrin::test {

namespace {

// The clipboard copies of the video go to the support folder's Clipboard: a data home of the program's own keeps
// them out of the user's. Set before anything asks for the support folder (worked out once a process).
class PrivateDataHome : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
    }

    // The program ends without destroying the environment (see main()).
    void TearDown() override { m_home.remove(); }

private:
    QTemporaryDir m_home;
};

[[maybe_unused]] const auto* const privateDataHome = ::testing::AddGlobalTestEnvironment(new PrivateDataHome);

} // namespace

QString xclipOutput(const QStringList& arguments)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
        QStringList { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o") } + arguments);
    if (!xclip.waitForStarted(10000))
        return QStringLiteral("(xclip did not start)");
    if (!waitTurningEvents([&] { return xclip.state() == QProcess::NotRunning; }))
        return QStringLiteral("(xclip did not end)");
    return QString::fromUtf8(xclip.readAllStandardOutput()).trimmed();
}

} // namespace tavrin::test
