/*
 * Merges recent recordings and screenshot canvases into one list, opens its entries, and brings
 * chosen files into the editor. Recordings come from the model's recent bundles, canvases from a
 * hook; a hook left unset is skipped. Unless a hook takes over the opening, route() opens projects
 * first, then has the videos imported one after another, and hands over the images last. Imports
 * are asynchronous and each starts the next from its own continuation, so the remaining videos and
 * the final callback travel along by value rather than as members.
 */
#include "Library/RecentLibrary.h"

#include "Controls/Toast.h"
#include "Export/ClipImport.h"
#include "Export/VideoImport.h"
#include "Project/CaptureMetadata.h"
#include "Project/EditState.h"
#include "Project/RecentProjects.h"
#include "Project/RecordingProject.h"
#include "Render/ImageImport.h"
#include "Shell/AppModel.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "Support/Continuation.h"
#include "Support/Error.h"
#include "Support/InputFile.h"
#include "Support/Json.h"
#include "Support/Log.h"
#include "Support/PlainText.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUnhandledException>

#include <algorithm>

namespace tavrin {

namespace {

// The sentence of a failed import. QtConcurrent hands on what is not a QException wrapped in a
// QUnhandledException.
QString sentence(const std::exception_ptr& failure)
{
    // The wrapper is caught before std::exception, from which it derives; otherwise its own
    // generic text would hide the cause. The failure inside it is unwrapped by calling this
    // function again, and a wrapper that holds none ends at the general sentence below.
    try {
        std::rethrow_exception(failure);
    } catch (const QUnhandledException& unhandled) {
        if (unhandled.exception())
            return sentence(unhandled.exception());
    } catch (const Error& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return QStringLiteral("An unknown error occurred.");
}

} // namespace

// The suffix is tested first, so a bundle, which is a folder, gets no type lookup. The image list
// takes whatever is left over, files of an unknown type included, so its entries are not known to
// be pictures.
ChosenFiles ChosenFiles::sort(const QStringList& paths)
{
    ChosenFiles files;
    const QMimeDatabase types;
    for (const QString& path : paths) {
        if (QFileInfo(path).suffix() == QLatin1String(RecordingProject::bundleExtension))
            files.projects << path;
        else if (types.mimeTypeForFile(path).name().startsWith(QLatin1String("video/")))
            files.videos << path;
        else
            files.images << path;
    }
    return files;
}

RecentLibrary::RecentLibrary(AppModel& model, Preferences& preferences, QString recentFile, Hooks hooks,
    QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_preferences(preferences)
    , m_recentFile(std::move(recentFile))
    , m_hooks(std::move(hooks))
{
}

QList<RecentItem> RecentLibrary::items(int limit) const
{
    if (m_model.recentProjects().isEmpty())
        m_model.refreshRecentProjects();
    QList<RecentItem> items;
    for (const QString& bundle : m_model.recentProjects())
        if (std::optional<RecentItem> item = recording(bundle))
            items << *item;
    if (m_hooks.canvases)
        items << m_hooks.canvases();
    // Stable: equal dates keep recordings before canvases, each in its own order.
    std::stable_sort(
        items.begin(), items.end(), [](const RecentItem& a, const RecentItem& b) { return a.date > b.date; });
    // The limit is applied after sorting, because a canvas may be newer than the recordings listed
    // before it; even a limit of 1 therefore reads the manifest of every recent bundle. A negative
    // limit is raised to 0, as mid() takes a length of -1 to mean everything.
    return items.mid(0, std::max(0, limit));
}

// Reads the manifest anew on each call. An exception on the way yields no item instead of reaching
// the caller, so one unreadable bundle does not cost the rest of the list.
std::optional<RecentItem> RecentLibrary::recording(const QString& bundle)
{
    try {
        const JsonReader manifest = JsonReader::parse(InputFile::read(
            QDir(bundle).filePath(QLatin1String(RecordingProject::manifestFile)), InputFile::kDocumentBytes));
        const auto metadata = manifest.get<CaptureMetadata>("metadata");
        const auto edits = manifest.getOptional<EditState>("edits");
        RecentItem item;
        item.kind = RecentItem::Kind::recording;
        item.bundle = bundle;
        // Only the last suffix is dropped: "Demo 1.2.tavrin" is shown as "Demo 1.2".
        item.name = QFileInfo(bundle).completeBaseName();
        item.date = metadata.createdAt;
        // The edited length counts only when the edits hold cut segments; without them the
        // captured length is shown.
        item.duration = edits && !edits->cuts.segments.empty() ? edits->cuts.outputDuration() : metadata.duration;
        return item;
    } catch (const std::exception& error) {
        qCDebug(log::library).noquote() << "A recent project is left out of the list:" << PlainText::oneLine(bundle)
                                        << PlainText::oneLine(QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

void RecentLibrary::open(const RecentItem& item) const
{
    if (m_hooks.hideCaptureBar)
        m_hooks.hideCaptureBar();
    if (item.kind == RecentItem::Kind::recording)
        m_model.openProject(item.bundle);
    else if (m_hooks.openCanvas)
        m_hooks.openCanvas(item);
}

void RecentLibrary::openEditor() const
{
    // A limit of 1 gives the newest entry of both kinds together. open() hides the capture bar
    // itself, which is why the path for an empty list has to do it separately.
    const QList<RecentItem> newest = items(1);
    if (!newest.isEmpty()) {
        open(newest.first());
        return;
    }
    if (m_hooks.hideCaptureBar)
        m_hooks.hideCaptureBar();
    if (m_hooks.showScreenshots)
        m_hooks.showScreenshots();
    else
        Toast::show(QStringLiteral("No recordings yet"), QStringLiteral("film"));
}

void RecentLibrary::importVideos(const QStringList& videos, std::function<void()> then)
{
    // An empty list shows no toast and emits no importsFinished(), but still runs then before
    // returning; route() relies on this when only images were chosen.
    if (videos.isEmpty()) {
        if (then)
            then();
        return;
    }
    Toast::show(videos.size() == 1 ? QStringLiteral("Importing %1…").arg(QFileInfo(videos.first()).fileName())
                                   : QStringLiteral("Importing %1 videos…").arg(videos.size()),
        QStringLiteral("film"));
    importNext(videos, std::move(then));
}

// One video at a time, so the projects open in the order of the list; an alert is answered before the next.
void RecentLibrary::importNext(QStringList remaining, std::function<void()> then)
{
    // The end of a run, reached after failed imports as well: importsFinished() is emitted once,
    // before then is called.
    if (remaining.isEmpty()) {
        emit importsFinished();
        if (then)
            then();
        return;
    }
    const QString video = remaining.takeFirst();
    continueWith(VideoImport::makeProject(video, m_preferences.recordingsFolder(), m_preferences.render()), this,
        [this, remaining, then](const RecordingProject& project) {
            RecentProjects(m_recentFile).add(project.url);
            m_model.openProject(project.url);
            importNext(remaining, then);
        })
        .onFailed(this, [this, video, remaining, then] {
            // The handler takes no argument, so the failure is fetched from the exception being
            // handled. It is turned into text here, as the alert needs the sentence.
            const QString why = sentence(std::current_exception());
            qCWarning(log::library).noquote()
                << "Could not import" << PlainText::oneLine(video) << PlainText::oneLine(why);
            Prompter::current().alert(nullptr,
                { QStringLiteral("Tavrin"), QFileInfo(video).fileName() + QStringLiteral(" could not be imported."),
                    why, {}, Prompter::Severity::warning },
                [this, remaining, then](int) { importNext(remaining, then); });
        });
}

QString RecentLibrary::openPanelMessage()
{
    return QStringLiteral("Choose a Tavrin recording, a video, or images to edit.");
}

void RecentLibrary::importFile()
{
    if (m_hooks.hideCaptureBar)
        m_hooks.hideCaptureBar();
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Import File");
    panel.message = openPanelMessage();
    panel.folder = m_preferences.recordingsFolder();
    // One filter lists all three kinds the panel asks for; "All files" shows what the names do not tell.
    panel.filters = { QStringLiteral("Tavrin recordings, videos and images (*.tavrin %1 %2)")
                          .arg(ClipImport::videoPatterns().join(QLatin1Char(' ')),
                              ImageImport::filePatterns().join(QLatin1Char(' '))),
        QStringLiteral("All files (*)") };
    panel.multiple = true;
    panel.bundlesAsItems = true;
    Prompter::current().chooseFiles(nullptr, panel, [this](const std::optional<QStringList>& chosen) {
        if (chosen)
            route(*chosen);
    });
}

void RecentLibrary::route(const QStringList& chosen)
{
    const ChosenFiles files = ChosenFiles::sort(chosen);
    // The pictures once the videos' editors are open: the canvas they open on, or the alert of those refused, then
    // comes in front of them rather than behind.
    auto pictures = [this, images = files.images] {
        // The closure holds its own copy of the image list, because it may run after the last
        // import, when route() has long returned.
        if (!images.isEmpty() && m_hooks.importImages)
            m_hooks.importImages(images);
    };
    // The hook takes over the whole order, including when the pictures follow, so the return keeps
    // the same files from being opened twice.
    if (m_hooks.openTogether) {
        m_hooks.openTogether(files.projects, files.videos, std::move(pictures));
        return;
    }
    for (const QString& project : files.projects)
        m_model.openProject(project);
    importVideos(files.videos, std::move(pictures));
}

} // namespace tavrin
