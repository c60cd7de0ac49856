/*
 * Gives the export tests their shared ground: a temporary home set before the first test runs,
 * small one-colour bundles written to disk, a log of controller states, and a wait that drains
 * background work. BundleTest joins the pieces: SetUp takes the shared compositor, skips without
 * one, and then writes its bundle, and TearDown waits for the exports before the bundle's folder
 * is destroyed. The pool waited on belongs to the whole process, so a test on another fixture that
 * exports calls settleExports itself.
 */
#include "ExportDialogTestKit.h"

#include "Controls/Icons.h"
#include "Platform/Media/SyntheticMovie.h"
#include "Project/EditState.h"
#include "Project/RenderSettings.h"
#include "Render/RenderEngine.h"
#include "TestSupport/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cmath>

namespace tavrin {

void PrintTo(const ExportController::State& state, std::ostream* out)
{
    // Indexed by the numeric value of state.kind, so the order here has to match the enum's, and a
    // new kind needs an entry.
    static const char* const kinds[] = { "running", "finished", "failed", "idle" };
    *out << kinds[int(state.kind)] << "(" << state.fraction << ", \"" << state.stage.toStdString() << "\", \""
         << state.path.toStdString() << "\", \"" << state.message.toStdString() << "\")";
}

} // namespace tavrin

namespace tavrin::test {

namespace {

// The whole executable runs in a home of its own, so Downloads, the support folder and its clipboard folder are
// temporary. Set before any test asks where they are (the support folder is worked out once per process).
class PrivateHome : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(".local/share")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(".config")));
        QDir(m_home.path()).mkpath(QStringLiteral("Downloads"));
        Icons::install();
    }

    // The program ends without destroying the environment (see main()).
    void TearDown() override { m_home.remove(); }

private:
    QTemporaryDir m_home;
};

// GoogleTest takes ownership of the environment. The variable exists to make the registration run
// during static initialisation, before main starts the tests.
[[maybe_unused]] const auto* const privateHome = ::testing::AddGlobalTestEnvironment(new PrivateHome);

} // namespace

RecordingProject makeColourBundle(const QString& folder, const QString& name, QColor colour, double seconds, QSize size)
{
    RecordingProject project;
    project.url = QDir(folder).filePath(name + QStringLiteral(".tavrin"));
    // The bundle is a folder, so it has to exist before the movie is written into it.
    QDir(project.url).mkpath(QStringLiteral("."));
    SyntheticMovie movie;
    // Rounded, as the product need not be a whole number in floating point: 0.5 s gives 15 frames,
    // 0.3 s gives 9.
    movie.frameCount = int(std::lround(seconds * 30));
    movie.keyFrameInterval = 1000;
    movie.size = size;
    movie.paintFrame = [colour, size](int) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    movie.write(project.path(RecordingProject::captureFile));
    project.metadata.createdAt = QDateTime::currentDateTimeUtc();
    project.metadata.duration = seconds;
    project.metadata.pixelSize = QSizeF(size);
    project.metadata.pointSize = QSizeF(size);
    project.metadata.frameRate = 30;
    project.render = RenderSettings::plain();
    project.render.camera.enabled = false;
    project.edits = EditState::initial(seconds);
    project.save();
    return project;
}

BundleTest::BundleTest(QString name, QColor colour)
    : m_name(std::move(name))
    , m_colour(colour)
{
}

void BundleTest::SetUp()
{
    m_compositor = RenderEngine::shared();
    if (!m_compositor)
        GTEST_SKIP() << "no compositor on this machine";
    ASSERT_TRUE(m_folder.isValid());
    m_project = makeColourBundle(m_folder.path(), m_name, m_colour, 0.5);
}

void BundleTest::TearDown()
{
    settleExports();
}

StateLog::StateLog(ExportController& controller)
{
    // The connection ends with the controller, not with the log, so the log has to outlive the
    // controller's last state change.
    QObject::connect(&controller, &ExportController::stateChanged, &controller,
        [this, &controller] { m_states.push_back(controller.state()); });
}

void settleExports()
{
    waitTurningEvents([] {
        QCoreApplication::processEvents();
        return QThreadPool::globalInstance()->activeThreadCount() == 0;
    });
    // A job may queue calls just before its thread goes idle. The first pass runs those, the
    // second what they queued in turn.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace tavrin::test
