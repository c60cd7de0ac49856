#include "Shell/AppModel.h"

#include "Capture/Permissions.h"
#include "Capture/PreparedFrames.h"
#include "Capture/RecordingSession.h"
#include "Capture/RecordingSound.h"
#include "Capture/WindowOrder.h"
#include "Platform/Pulse/SourceWatcher.h"
#include "Platform/X11/ScreenCaptureAccess.h"
#include "Project/Autosave.h"
#include "Project/RecentProjects.h"
#include "Project/RecordingLibrary.h"
#include "Shell/Preferences.h"
#include "Shell/RecentProjectScan.h"
#include "Support/Continuation.h"
#include "Support/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace tavrin {

namespace {

constexpr double kMinimumWindowSide = 120; // points; smaller windows are not offered as targets
constexpr int kRecentLimit = 10;

QString describe(const std::exception& error)
{
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->message();
    return QString::fromLocal8Bit(error.what());
}

QString describeDetail(const std::exception& error)
{
    if (const auto* ours = dynamic_cast<const Error*>(&error); ours && !ours->detail().isEmpty())
        return ours->message() + QStringLiteral(" (") + ours->detail() + QLatin1Char(')');
    return describe(error);
}

// The first line of a failed open's alert: the project by its name (the bundle's, without ".tavrin"), as the
// reason below it often names only a file inside the bundle.
QString couldNotOpen(const QString& bundle)
{
    const QString name = QFileInfo(QDir::cleanPath(bundle)).completeBaseName();
    return QStringLiteral("\u201c%1\u201d could not be opened.").arg(name);
}

template <class T> bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

struct ShareableContent {
    QList<DisplayInfo> displays;
    QList<WindowInfo> windows; // front to back, as the window manager stacks them
};

} // namespace

AppModel::AppModel(
    Preferences& preferences, QString recentFile, QString autosaveFolder, AppStage* stage, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_recentFile(std::move(recentFile))
    , m_autosave(std::make_unique<Autosave>(std::move(autosaveFolder)))
    , m_stage(stage ? *stage : m_noStage)
    , m_permissionMarks(m_recentFile, QSettings::IniFormat)
{
    m_countdown.setInterval(1000);
    m_countdown.setTimerType(Qt::PreciseTimer);
    connect(&m_countdown, &QTimer::timeout, this, &AppModel::countdownStep);
    m_ticker.setInterval(250);
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        if (m_session)
            setElapsed(m_session->elapsed());
    });
}

void AppModel::watchDevices()
{
    if (std::exchange(m_watchesDevices, true))
        return;
    m_mediaDevices = new QMediaDevices(this);
    connect(m_mediaDevices, &QMediaDevices::audioInputsChanged, this, &AppModel::refreshDevices);
    connect(m_mediaDevices, &QMediaDevices::videoInputsChanged, this, &AppModel::refreshDevices);
    // Qt 6.4 does not signal a PulseAudio source added after it listed the devices, so the sound server is
    // watched as well; the news comes on libpulse's thread and the list is read again on the main thread.
    const QPointer<AppModel> self(this);
    try {
        m_sourceWatcher = std::make_unique<SourceWatcher>([self] {
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self)
                        self->refreshDevices();
                },
                Qt::QueuedConnection);
        });
    } catch (const std::exception& error) {
        qCInfo(log::app) << "microphones are not watched:" << describe(error);
    }
    refreshDevices();
}

const QList<CaptureDeviceOption>& AppModel::microphones() const
{
    const_cast<AppModel*>(this)->watchDevices();
    return m_microphones;
}

const QList<CaptureDeviceOption>& AppModel::cameras() const
{
    const_cast<AppModel*>(this)->watchDevices();
    return m_cameras;
}

AppModel::~AppModel()
{
    // A recording still running when the application state goes (the process ends) is discarded, not left
    // half-written: its bundle would otherwise be completed as an interrupted recording at the next start.
    if (m_session)
        m_session->cancel().waitForFinished();
}

void AppModel::setPhase(RecorderPhase phase)
{
    if (assign(m_phase, phase))
        emit phaseChanged();
}

void AppModel::setElapsed(double seconds)
{
    if (assign(m_elapsed, seconds))
        emit elapsedChanged();
}

void AppModel::setOpensEditorNext(bool value)
{
    if (assign(m_opensEditorNext, value))
        emit opensEditorNextChanged();
}

void AppModel::setErrorMessage(const std::optional<QString>& message)
{
    if (assign(m_errorMessage, message))
        emit errorMessageChanged();
}

void AppModel::setSelectedDisplayID(std::optional<uint32_t> id)
{
    if (assign(m_selectedDisplayID, id))
        emit selectedDisplayIDChanged();
}

void AppModel::setPendingRecovery(const std::optional<AutosaveRecord>& record)
{
    if (assign(m_pendingRecovery, record))
        emit pendingRecoveryChanged();
}

// ---- targets

QFuture<void> AppModel::refreshShareableContent()
{
    const QPointer<AppModel> self(this);
    return continueWith(QtConcurrent::run([]() -> std::optional<ShareableContent> {
        if (!screenCaptureAccess().available)
            return std::nullopt;
        try {
            const Desktop desktop;
            return ShareableContent { desktop.displays(), desktop.windowsFrontToBack() };
        } catch (const std::exception& error) {
            qCWarning(log::app) << "could not list shareable content:" << describeDetail(error);
            return std::nullopt;
        }
    }),
        this, [self](const std::optional<ShareableContent>& content) {
            if (!self || !content)
                return;
            const QHash<uint32_t, int> ranks = WindowOrder::ranks(WindowOrder::frontToBack(content->windows));
            const int64_t ownProcess = QCoreApplication::applicationPid();
            QList<WindowInfo> windows;
            for (const WindowInfo& window : content->windows) {
                if (window.onScreen && ranks.contains(window.id) && window.processId != ownProcess
                    && window.frame.width() > kMinimumWindowSide && window.frame.height() > kMinimumWindowSide
                    && !window.title.isEmpty())
                    windows.append(window);
            }
            std::stable_sort(windows.begin(), windows.end(),
                [&ranks](const WindowInfo& a, const WindowInfo& b) { return ranks.value(a.id) < ranks.value(b.id); });
            if (assign(self->m_availableDisplays, content->displays))
                emit self->availableDisplaysChanged();
            if (assign(self->m_availableWindows, windows))
                emit self->availableWindowsChanged();
            if (!self->m_selectedDisplayID && !content->displays.isEmpty())
                self->setSelectedDisplayID(content->displays.first().id);
        });
}

std::optional<uint32_t> AppModel::displayFor(const CaptureTarget& target) const
{
    if (const auto* display = target.as<CaptureTarget::Display>())
        return display->id;
    if (const auto* region = target.as<CaptureTarget::Region>())
        return region->displayID;
    const auto* window = target.as<CaptureTarget::Window>();
    try {
        const Desktop desktop;
        const std::optional<QRectF> frame = desktop.windowFrame(window->id);
        if (!frame)
            return std::nullopt;
        for (const DisplayInfo& display : desktop.displays()) {
            if (display.frame.contains(frame->center()))
                return display.id;
        }
    } catch (const std::exception&) {
        // No desktop to ask: the primary display shows the countdown.
    }
    return std::nullopt;
}

// ---- choosing a target

std::function<void()> AppModel::cancelSelection(bool returnToBar)
{
    const QPointer<AppModel> self(this);
    return [self, returnToBar] {
        if (self && returnToBar)
            self->m_stage.showCaptureBar(std::nullopt, false);
    };
}

void AppModel::startDisplayRecording(std::optional<uint32_t> displayID, bool returnToBar)
{
    std::optional<uint32_t> id = displayID ? displayID : m_selectedDisplayID;
    if (!id && !m_availableDisplays.isEmpty())
        id = m_availableDisplays.first().id;
    if (!id) {
        setErrorMessage(QStringLiteral("No display available to record."));
        return;
    }
    m_stage.hideCaptureBar();
    const QPointer<AppModel> self(this);
    m_stage.confirmDisplay(
        *id,
        [self](uint32_t chosen) {
            if (!self)
                return;
            self->setSelectedDisplayID(chosen);
            self->beginRecording(CaptureTarget::Display { chosen });
        },
        cancelSelection(returnToBar));
}

void AppModel::startWindowRecording(bool returnToBar)
{
    m_stage.hideCaptureBar();
    const QPointer<AppModel> self(this);
    continueWith(refreshShareableContent(), this, [self, returnToBar] {
        if (self)
            self->presentWindowPicker(returnToBar);
    });
}

void AppModel::presentWindowPicker(bool returnToBar)
{
    const QPointer<AppModel> self(this);
    m_stage.pickWindow(
        m_availableWindows,
        [self](const WindowInfo& window) {
            if (self)
                self->beginRecording(CaptureTarget::Window { window.id, window.title, window.applicationName });
        },
        cancelSelection(returnToBar));
}

void AppModel::startAreaRecording(bool returnToBar)
{
    m_stage.hideCaptureBar();
    const QPointer<AppModel> self(this);
    m_stage.pickRegion(
        [self](uint32_t displayID, QRectF rect) {
            if (self)
                self->beginRecording(CaptureTarget::Region { displayID, rect });
        },
        cancelSelection(returnToBar));
}

// ---- the recording flow

void AppModel::beginRecording(const CaptureTarget& target)
{
    if (!m_phase.isIdle())
        return;
    setErrorMessage(std::nullopt);
    m_stage.hideCaptureBar();
    m_stage.showShade(target);
    const int countdown = m_preferences.capture().countdown;
    if (countdown < 1) {
        startSession(target);
        return;
    }
    m_countdownTarget = target;
    // A sink's monitor hears nothing for up to two seconds after it is opened: the sound sources open now, so that
    // they deliver by the countdown's end and the first frame follows it at once.
    const CaptureOptions options = m_preferences.capture();
    if (options.captureSystemAudio || options.captureMicrophone)
        m_soundAhead = RecordingSound::openAhead(options);
    // The first use of fresh memory is slow on a busy machine: the frames' memory is made now too, so that the
    // recording's first seconds keep its frame rate.
    m_framesAhead = PreparedFrames::prepareAhead(target, options);
    setPhase({ RecorderPhase::Kind::countingDown, countdown });
    m_stage.showCountdown(countdown, displayFor(target));
    m_countdown.start();
}

void AppModel::countdownStep()
{
    const int next = m_phase.secondsShown - 1;
    if (m_phase.kind != RecorderPhase::Kind::countingDown || !m_countdownTarget) {
        m_countdown.stop();
        m_soundAhead = {};
        m_framesAhead = {};
        return;
    }
    if (next >= 1) {
        setPhase({ RecorderPhase::Kind::countingDown, next });
        m_stage.showCountdown(next, displayFor(*m_countdownTarget));
        return;
    }
    m_countdown.stop();
    m_stage.hideCountdown();
    const CaptureTarget target = *std::exchange(m_countdownTarget, std::nullopt);
    startSession(target);
}

void AppModel::startSession(const CaptureTarget& target)
{
    setPhase({ RecorderPhase::Kind::starting });
    m_discardWhenStarted = false;
    const QPointer<AppModel> self(this);
    continueWith(RecordingSession::start(target, m_preferences.capture(), m_preferences.recordingsFolder(),
                     std::exchange(m_soundAhead, {}), std::exchange(m_framesAhead, {}),
                     m_cameraOpener ? m_cameraOpener : sharedQtCameras()),
        this,
        [self](QFuture<std::shared_ptr<RecordingSession>> started) {
            std::shared_ptr<RecordingSession> session;
            try {
                session = started.result();
            } catch (const std::exception& error) {
                if (!self)
                    return;
                self->m_stage.hideShade();
                self->failed(describe(error));
                qCWarning(log::app) << "could not start:" << describeDetail(error);
                // The bar is hidden and the panel may not show: the window says it where the user is.
                self->m_stage.presentError(describe(error));
                return;
            }
            if (self)
                self->sessionStarted(std::move(session));
            else
                session->cancel(); // nobody is left to stop it
        });
}

void AppModel::sessionStarted(std::shared_ptr<RecordingSession> session)
{
    if (m_discardWhenStarted) {
        m_discardWhenStarted = false;
        discard(std::move(session));
        return;
    }
    m_session = std::move(session);
    // A recording that cannot go on (its disk filled up) stops at once; the window then says why and where it is.
    const QPointer<AppModel> self(this);
    const std::weak_ptr<RecordingSession> interrupted = m_session;
    m_session->setInterruptionHandler([self, interrupted] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, interrupted] {
                if (self && self->m_session && self->m_session == interrupted.lock())
                    self->endRecording(true);
            },
            Qt::QueuedConnection);
    });
    setPhase({ RecorderPhase::Kind::recording });
    m_stage.showRecordingPill(m_session->cameraRecorder() != nullptr);
    m_ticker.start();
}

void AppModel::stopRecording()
{
    endRecording(false);
}

void AppModel::endRecording(bool interrupted)
{
    if (m_phase.kind != RecorderPhase::Kind::recording || !m_session)
        return;
    setPhase({ RecorderPhase::Kind::finishing });
    m_ticker.stop();
    m_stage.hideRecordingPill();
    m_stage.hideShade();
    const std::shared_ptr<RecordingSession> session = std::exchange(m_session, nullptr);
    const QPointer<AppModel> self(this);
    continueWith(session->stop(), this, [self, session, interrupted](QFuture<RecordingProject> stopped) {
        if (!self)
            return;
        try {
            self->sessionFinished(stopped.result());
        } catch (const std::exception& error) {
            self->failed(describe(error));
            qCWarning(log::app) << "could not finish:" << describeDetail(error);
            if (interrupted)
                self->m_stage.presentError(describe(error));
            return;
        }
        if (const QString report = session->interruptionReport(); !report.isEmpty()) {
            self->setErrorMessage(report);
            self->m_stage.presentError(report);
        }
    });
}

void AppModel::sessionFinished(RecordingProject project)
{
    project.render = m_preferences.render();
    bool saved = true;
    try {
        project.save();
    } catch (const std::exception& error) {
        // The bundle keeps what the session saved; the editor shows the new look as an unsaved change.
        saved = false;
        qCWarning(log::app) << "could not save the finished recording with the default look:" << describeDetail(error);
    }
    RecentProjects(m_recentFile).add(project.url);
    const bool changed = !m_finishedProject || m_finishedProject->url != project.url;
    m_finishedProject = project;
    if (changed)
        emit finishedProjectChanged();
    const bool opensEditor = m_opensEditorNext;
    setOpensEditorNext(false);
    m_stage.bringBackEditors();
    if (m_preferences.showQuickExportWidget() && !opensEditor && saved)
        m_stage.presentQuickExport(project);
    else
        m_stage.presentEditor(project, !saved);
    refreshRecentProjects();
    backToIdle();
}

void AppModel::failed(const QString& message)
{
    setErrorMessage(message);
    // The editors put aside for the capture come back on every way out, not only a successful one.
    m_stage.bringBackEditors();
    backToIdle();
}

void AppModel::backToIdle()
{
    setPhase({});
    setElapsed(0);
}

void AppModel::cancelRecording()
{
    setOpensEditorNext(false);
    m_stage.bringBackEditors();
    m_countdown.stop();
    m_countdownTarget.reset();
    m_soundAhead = {}; // the sources opened for the countdown stop with the last hold on them
    m_framesAhead = {};
    m_ticker.stop();
    m_stage.hideRecordingPill();
    m_stage.hideCountdown();
    m_stage.hideShade();
    if (m_session) {
        discard(std::exchange(m_session, nullptr));
        return;
    }
    if (m_phase.kind == RecorderPhase::Kind::starting) {
        // The session does not exist yet: it is stopped the moment its start completes.
        m_discardWhenStarted = true;
        return;
    }
    if (m_phase.kind != RecorderPhase::Kind::finishing)
        setPhase({});
}

void AppModel::discard(std::shared_ptr<RecordingSession> session)
{
    setPhase({ RecorderPhase::Kind::finishing });
    const QPointer<AppModel> self(this);
    continueWith(session->cancel(), this, [self, session] {
        if (self)
            self->backToIdle();
    });
}

// ---- devices

void AppModel::openCamerasWith(CameraOpener opener)
{
    m_cameraOpener = std::move(opener);
}

void AppModel::listCamerasWith(std::function<QList<CaptureDeviceOption>()> lister)
{
    m_cameraLister = std::move(lister);
    if (m_watchesDevices)
        refreshDevices();
    else
        watchDevices(); // lists them the first time
}

void AppModel::refreshDevices()
{
    const QList<CaptureDeviceOption> microphones = CaptureDevices::microphones();
    const QList<CaptureDeviceOption> cameras = m_cameraLister ? m_cameraLister() : CaptureDevices::cameras();
    if (assign(m_microphones, microphones))
        emit microphonesChanged();
    if (assign(m_cameras, cameras))
        emit camerasChanged();
}

// Applies at once when access is granted, after asking when it can be asked, and opens the desktop's settings
// when only they can change it. A refusal changes nothing and says nothing.
void AppModel::withPermission(OrvelPermission permission, const QString& id, std::function<void()> apply)
{
    switch (Permissions::state(permission, m_permissionMarks, id)) {
    case PermissionState::granted:
        apply();
        break;
    case PermissionState::canAsk:
        continueWith(Permissions::request(permission, m_permissionMarks, id), this, [apply](bool granted) {
            if (granted)
                apply();
        });
        break;
    case PermissionState::needsSystemSettings:
        Permissions::openSettings(permission);
        break;
    }
}

void AppModel::selectMicrophone(const QString& id)
{
    const QPointer<AppModel> self(this);
    withPermission(OrvelPermission::microphone, id, [self, id] {
        if (!self)
            return;
        // Two writes, device first: a listener of the options sees the device before the switch.
        CaptureOptions options = self->m_preferences.capture();
        options.microphoneDeviceID = id;
        self->m_preferences.setCapture(options);
        options.captureMicrophone = true;
        self->m_preferences.setCapture(options);
    });
}

void AppModel::selectCamera(const std::optional<QString>& id)
{
    const QPointer<AppModel> self(this);
    const auto apply = [self, id] {
        if (!self)
            return;
        CaptureOptions options = self->m_preferences.capture();
        options.cameraDeviceID = id;
        self->m_preferences.setCapture(options);
    };
    if (id)
        withPermission(OrvelPermission::camera, *id, apply);
    else
        apply(); // no camera needs no access
}

// ---- projects, recents and recovery

void AppModel::refreshRecentProjects()
{
    QStringList recent = RecentProjects(m_recentFile).urls();
    if (recent.isEmpty())
        recent = scanRecentProjects(m_preferences.recordingsFolder(), kRecentLimit);
    recent = recent.mid(0, kRecentLimit);
    if (assign(m_recentProjects, recent))
        emit recentProjectsChanged();
}

void AppModel::followTrash(const RecordingLibrary& library)
{
    connect(&library, &RecordingLibrary::bundlesTrashed, this, &AppModel::refreshRecentProjects);
}

void AppModel::openProject(const QString& bundle)
{
    try {
        const RecordingProject project = RecordingProject::load(bundle);
        m_stage.presentEditor(project, false);
        refreshRecentProjects();
    } catch (const std::exception& error) {
        tellNotOpened(QStringLiteral("Could not open that recording: ") + describe(error), bundle, error);
        // Nothing at all at its place: the project was moved or deleted, and no list offers it any more.
        const QFileInfo place(bundle);
        if (!place.exists() && !place.isSymLink()) {
            RecentProjects(m_recentFile).forget(bundle);
            if (m_desktopRecents)
                m_desktopRecents->forgetLater({ place.absoluteFilePath() });
            refreshRecentProjects();
        }
    }
}

void AppModel::setDesktopRecents(std::optional<DesktopRecents> recents)
{
    m_desktopRecents = std::move(recents);
}

void AppModel::tellNotOpened(const QString& message, const QString& bundle, const std::exception& error)
{
    setErrorMessage(message);
    m_stage.presentError(couldNotOpen(bundle), describe(error), [self = QPointer(this), message] {
        // A newer message stays.
        if (self && self->m_errorMessage == message)
            self->setErrorMessage(std::nullopt);
    });
}

void AppModel::checkForRecovery()
{
    setPendingRecovery(m_autosave->claimForRecovery());
    if (m_pendingRecovery)
        m_stage.showRecoveryBanner(*m_pendingRecovery);
}

void AppModel::recoverAutosave()
{
    if (const std::optional<AutosaveRecord> record = Autosave::read(m_autosave->recoveredPath())) {
        try {
            const RecordingProject project = RecordingProject::load(record->projectPath);
            // The recovered editor takes the place of the capture bar (and its checklist), which would otherwise
            // float over it, as a project opened at launch shows without the bar.
            m_stage.hideCaptureBar();
            m_stage.presentRecovered(*record, project);
            m_autosave->write({ project.url, QFileInfo(project.url).completeBaseName(), QDateTime::currentDateTimeUtc(),
                record->render, record->edits });
            m_autosave->clearRecovery();
            refreshRecentProjects();
        } catch (const std::exception& error) {
            tellNotOpened(
                QStringLiteral("Could not open the auto-saved project: ") + describe(error), record->projectPath, error);
        }
    }
    setPendingRecovery(std::nullopt);
    m_stage.closeRecoveryBanner();
}

void AppModel::discardRecovery()
{
    m_autosave->clearRecovery();
    setPendingRecovery(std::nullopt);
    m_stage.closeRecoveryBanner();
}

} // namespace tavrin
