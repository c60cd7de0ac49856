/*
 * Runs live checks on library drags, the window list, a document's life, the GIF service and
 * system wallpapers. The checks don't call one another, and each reports through the line printer
 * it is given, except the drag checks, which return their problems as a list. What the computer
 * lacks, such as a permission, a key or wallpapers, leads to a skip line instead of a failure. The
 * document check is one long sequence in which each stage builds on the captions and files left by
 * the one before.
 */
#include "SelfTest/UIDumpChecks.h"

#include "Capture/Permissions.h"
#include "Capture/WindowOrder.h"
#include "Export/ClipImport.h"
#include "GifService/GifSearchFailure.h"
#include "Project/Autosave.h"
#include "Project/OneShotTimer.h"
#include "Project/ProjectDocument.h"
#include "Project/RecentProjects.h"
#include "Project/RecordingLibrary.h"
#include "Render/AnimatedImage.h"
#include "Render/BackgroundImageResolver.h"
#include "Render/StillRenderer.h"
#include "SelfTest/PreviewWriter.h"
#include "SelfTest/SelfTest.h"
#include "SelfTest/UIPreviewDump.h"
#include "Support/FutureWait.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPixmap>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>

namespace tavrin::UIDumpChecks {

namespace {

bool offeredAsVideo(const QMimeData& data)
{
    const QMimeDatabase types;
    // The formats the data itself names are tried first. A format that is no known MIME type gives
    // an invalid QMimeType and is passed over.
    for (const QString& format : data.formats()) {
        const QMimeType type = types.mimeTypeForName(format);
        if (type.isValid() && ClipImport::kindOf(type) == ClipImport::Kind::video)
            return true;
    }
    // Reached when no format counts as video: one local file that clip import takes as video is
    // then enough.
    for (const QUrl& url : data.urls())
        if (url.isLocalFile() && ClipImport::kindOf(url.toLocalFile()) == ClipImport::Kind::video)
            return true;
    return false;
}

} // namespace

QStringList dragProblems(const QMimeData& data)
{
    QStringList problems;
    const QList<QUrl> urls = data.urls();
    // none_of is also true for an empty list, so data without URLs gets this problem too.
    if (std::none_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
        problems.append(QStringLiteral("no file URL to load"));
    // Tested whether or not a file URL was found, so one drag can return both problems.
    if (!offeredAsVideo(data)) {
        QStringList quoted;
        for (const QString& format : data.formats())
            quoted.append(QLatin1Char('"') + format + QLatin1Char('"'));
        problems.append(
            QStringLiteral("not offered as a video: [") + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'));
    }
    return problems;
}

QStringList checkLibraryDrag(const RecordingProject& project)
{
    // The library row is built by hand from the project instead of by scanning a folder. The name
    // drops only the last suffix, so "a.b.tavrin" becomes "a.b".
    RecordingLibrary::Entry entry;
    entry.url = project.url;
    entry.name = QFileInfo(project.url).completeBaseName();
    entry.created = entry.modified = QDateTime::currentDateTime();
    entry.duration = project.metadata.duration;
    return dragProblems(*RecordingLibrary::dragData(entry));
}

void checkWindowPicker(const Say& say)
{
    // An empty reason means capture is possible; any text is the cause shown in the skip line.
    const QString reason = Permissions::reason(OrvelPermission::screenRecording);
    if (!reason.isEmpty()) {
        say(QStringLiteral("  – window picker check skipped (") + reason + QLatin1Char(')'));
        return;
    }
    const std::optional<QList<uint32_t>> windows = WindowOrder::listedFrontToBack();
    // No value means the list could not be read. An empty list is a valid answer and passes with 0
    // windows.
    if (!windows) {
        say(QStringLiteral("  – window picker check skipped (the window list cannot be read)"));
        return;
    }
    say(QStringLiteral("  ✓ window server lists %1 visible window(s), front-most first").arg(windows->size()));
}

namespace {

// The same path for two spellings of one place.
QString standardPath(const QString& path)
{
    // Works on the text of the path: it is made absolute and "." and ".." are folded, but symbolic
    // links are not resolved.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

Annotation testCaption(const QString& text, double start)
{
    Annotation annotation;
    annotation.text = text;
    annotation.start = start;
    annotation.end = start + 1;
    return annotation;
}

size_t annotationsOnDisk(const QString& bundle)
{
    // Loads the bundle afresh, so the count shows what was saved and not what an open document
    // holds in memory.
    return RecordingProject::load(bundle).edits.annotations.size();
}

bool liveSlotHoldsRecord(const Autosave& autosave)
{
    // A file that does not read back as a record counts as an empty slot.
    return Autosave::read(autosave.livePath()).has_value();
}

// The editor's Don't Save answer for a document.
void dontSave(ProjectDocument& document)
{
    document.discardAutosave();
}

void addCaption(ProjectDocument& document, const Annotation& caption)
{
    // Goes through changeEdits, the document's own editing call, because the checks that follow
    // expect the change to mark it unsaved and start the autosave.
    document.changeEdits(QStringLiteral("Add Text"), [&](EditState& edits) { edits.annotations.push_back(caption); });
}

} // namespace

// The counts assume a project saved without annotations. The caption "Unsaved" takes the original
// from 0 to 1 on disk; "Crash" is never saved there, so the original stays at 1 while the copy
// made by Save As gets 2. Moving a stage changes the numbers the later ones expect.
void checkDocumentLifecycle(const RecordingProject& project, const QString& scratch, const QString& recentsFile,
    const Say& say, const DocumentCheckSeams& seams)
{
    // The guard removes the list on a thrown miss as well as at the end. The removal after it
    // clears what an earlier run may have left, so the list starts empty.
    const auto removeRecents = qScopeGuard([&] { QFile::remove(recentsFile); });
    QFile::remove(recentsFile);
    const DocumentServices services { Autosave(QDir(scratch).filePath(QStringLiteral("autosave"))),
        RecentProjects(recentsFile), seams.makeTimer, nullptr };
    const Autosave& autosave = services.autosave;
    // Only the additions made by this check go through the seam; those a document makes on saving
    // do not.
    const auto addRecent = [&](const QString& bundle) {
        if (seams.addRecent)
            seams.addRecent(services.recents, bundle);
        else
            services.recents.add(bundle);
    };

    // Unsaved tracking.
    ProjectDocument document(project, services);
    if (document.isDirty())
        SelfTest::fail(QStringLiteral("a freshly opened project reports unsaved changes"));
    addCaption(document, testCaption(QStringLiteral("Unsaved"), 0));
    if (!document.isDirty())
        SelfTest::fail(QStringLiteral("an edit did not mark the project unsaved"));
    if (annotationsOnDisk(project.url) != 0)
        SelfTest::fail(QStringLiteral("an unsaved edit was written to the project"));

    // The autosave, one second after the change.
    UIPreviewDump::turnEventLoop(1.4);
    // Read from the slot's file, not from the document, so the delayed write must have happened
    // during the 1.4 seconds of event loop above.
    const std::optional<AutosaveRecord> autosaved = Autosave::read(autosave.livePath());
    if (!autosaved || autosaved->edits.annotations.empty()
        || autosaved->edits.annotations.front().text != QLatin1String("Unsaved"))
        SelfTest::fail(QStringLiteral("the unsaved edit did not reach the autosave slot"));

    // Saving.
    document.save();
    if (document.isDirty())
        SelfTest::fail(QStringLiteral("saving left the project marked unsaved"));
    if (liveSlotHoldsRecord(autosave))
        SelfTest::fail(QStringLiteral("saving did not clear the autosave slot"));
    if (annotationsOnDisk(project.url) != 1)
        SelfTest::fail(QStringLiteral("saving did not write the edit"));
    // The check has added nothing to the list yet, so an entry here must come from the save
    // itself.
    const QStringList afterSave = services.recents.urls();
    if (afterSave.isEmpty() || standardPath(afterSave.first()) != standardPath(project.url))
        SelfTest::fail(QStringLiteral("a saved project is not first in Open Recent"));

    // A crash with an unsaved change, and its recovery.
    addCaption(document, testCaption(QStringLiteral("Crash"), 1));
    // Gives the second caption time to reach the slot. The first document stays open and plays the
    // crashed editor, whose record is claimed next.
    UIPreviewDump::turnEventLoop(1.4);
    const std::optional<AutosaveRecord> claimed = autosave.claimForRecovery();
    if (!claimed)
        SelfTest::fail(QStringLiteral("a leftover autosave was not offered for recovery"));
    // Claiming has to take the record out of the live slot, since the next autosave writes there.
    if (liveSlotHoldsRecord(autosave))
        SelfTest::fail(QStringLiteral("recovery left the live slot to be overwritten"));
    // The project loaded from disk holds one caption, so finding two proves that the edits came
    // from the claimed record.
    ProjectDocument recovered(*claimed, RecordingProject::load(project.url), services);
    if (!recovered.isDirty() || recovered.project().edits.annotations.size() != 2)
        SelfTest::fail(QStringLiteral("recovered changes did not open as unsaved changes"));
    autosave.clearRecovery();

    // Don't Save, for the document and for the recovered one (whose autosave its opening started).
    dontSave(document);
    if (liveSlotHoldsRecord(autosave))
        SelfTest::fail(QStringLiteral("Don't Save left an autosave behind"));
    dontSave(recovered);

    // Save As.
    const QString copy = QDir(scratch).filePath(QStringLiteral("Copy.tavrin"));
    // Don't Save dropped the autosave but not the edits in memory: the document still holds both
    // captions, which is why the copy must have 2.
    document.save(copy);
    if (standardPath(document.project().url) != standardPath(copy))
        SelfTest::fail(QStringLiteral("Save As did not move the editor onto the copy"));
    if (!QFileInfo(QDir(copy).filePath(QLatin1String(RecordingProject::captureFile))).isFile())
        SelfTest::fail(QStringLiteral("Save As did not copy the recording"));
    if (annotationsOnDisk(copy) != 2)
        SelfTest::fail(QStringLiteral("Save As did not write the edits into the copy"));
    // The original must keep only the caption saved before the crash stage.
    if (annotationsOnDisk(project.url) != 1)
        SelfTest::fail(QStringLiteral("Save As changed the original"));

    // Open Recent: thirteen more projects push the oldest out; the copy, saved again twice, comes back to the
    // front once.
    for (int i = 0; i <= 12; ++i) {
        const QString folder = QDir(scratch).filePath(QStringLiteral("r%1.tavrin").arg(i));
        if (!QDir().mkpath(folder))
            SelfTest::fail(QStringLiteral("could not create ") + folder);
        addRecent(folder);
    }
    // Added twice in a row so that a list that does not merge repeats shows the copy twice.
    addRecent(copy);
    addRecent(copy);
    const QStringList recents = services.recents.urls();
    if (recents.size() != RecentProjects::limit)
        SelfTest::fail(QStringLiteral("Open Recent kept %1 items").arg(recents.size()));
    // Paths are put in one spelling before duplicates are dropped, so a project listed under two
    // spellings shortens this list and the sizes differ.
    QStringList standard;
    for (const QString& path : recents)
        standard.append(standardPath(path));
    standard.removeDuplicates();
    if (QFileInfo(recents.first()).fileName() != QLatin1String("Copy.tavrin") || standard.size() != recents.size())
        SelfTest::fail(QStringLiteral("Open Recent is not newest-first without duplicates"));
    say(QStringLiteral("  ✓ projects: unsaved tracking, save, save as, discard, autosave, recovery, recents"));
}

namespace {

// Whether the GIF client's failure says the service could not be reached at all.
bool unreachable(const GifSearchFailure& failure)
{
    using Kind = GifSearchFailure::Kind;
    // These kinds turn into a skip in checkGifService; any other kind is a miss.
    return failure.kind() == Kind::unreachable || failure.kind() == Kind::timedOut || failure.kind() == Kind::insecure;
}

// One kind's pages, download and decode; its line, or throws.
QString checkKind(GifSearch& client, GifKind kind)
{
    const QString label = gifKindTitle(kind);
    const GifPage trending = awaitTurningEvents(client.request(kind, QStringLiteral("trending"), std::nullopt, 1));
    const GifPage found
        = awaitTurningEvents(client.request(kind, QStringLiteral("search"), QStringLiteral("thumbs up"), 1));
    // Both pages must have results; this also makes front() below valid.
    if (trending.results.empty() || found.results.empty())
        SelfTest::fail(QStringLiteral("KLIPY returned no ") + label);
    const GifResult& first = trending.results.front();
    const QByteArray bytes = awaitTurningEvents(client.download(first.fullURL, GifSearch::kMaxRenditionBytes));
    // The decoder reads files: the download goes to a private temporary one.
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("first.") + first.fileExtension);
    // Declared after the folder, so the file is closed before the folder is removed, also when an
    // exception is thrown.
    QFile out(file);
    std::optional<AnimatedImage> animation;
    // A folder, open or write that fails, or a write that comes up short, leaves the animation
    // empty and ends in the same message as a failed decode.
    if (folder.isValid() && out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size()) {
        // Closing flushes the bytes to disk; the decoder opens the file by its path and could
        // otherwise find it incomplete.
        out.close();
        animation = AnimatedImage::load(file);
    }
    if (!animation)
        SelfTest::fail(QStringLiteral("a KLIPY ") + label + QStringLiteral(" did not decode as an animation"));
    return QStringLiteral("  ✓ KLIPY %1: %2 trending, %3 found, first plays %4 frames as .%5")
        .arg(label.toLower())
        .arg(trending.results.size())
        .arg(found.results.size())
        .arg(animation->frames.size())
        .arg(first.fileExtension);
}

} // namespace

std::optional<QString> checkGifService(const GifServiceConnection& connection, const Say& say)
{
    // An automation never reads a key from a settings file: only the one its environment hands it.
    const std::optional<QString> key = GifSearch::chooseKey(qEnvironmentVariableIsSet(GifSearch::kKeyVariable)
            ? std::optional<QString>(qEnvironmentVariable(GifSearch::kKeyVariable))
            : std::nullopt,
        std::nullopt);
    // Leaves before a client exists, so no request is sent without a key.
    if (!key) {
        say(QStringLiteral("  – KLIPY check skipped (no key in the environment)"));
        return std::nullopt;
    }
    GifSearch client(connection);
    try {
        // An exception from one kind leaves the loop, so stickers are not tried after GIFs fail or
        // are skipped.
        for (const GifKind kind : { GifKind::gifs, GifKind::stickers })
            say(checkKind(client, kind));
    } catch (const GifSearchFailure& failure) {
        // Only this handler can tell a skip from a miss. A skip returns no value, just as a pass
        // does, so the caller sees text only for a miss.
        if (unreachable(failure)) {
            say(QStringLiteral("  – KLIPY check skipped (") + failure.message() + QLatin1Char(')'));
            return std::nullopt;
        }
        say(QStringLiteral("  ❌ KLIPY: ") + failure.message());
        return QStringLiteral("KLIPY: ") + failure.message();
    } catch (const Error& error) {
        say(QStringLiteral("  ❌ KLIPY: ") + error.message());
        return QStringLiteral("KLIPY: ") + error.message();
    }
    return std::nullopt;
}

void checkSystemWallpapers(const RecordingProject& project, const std::shared_ptr<Compositor>& compositor,
    const QString& output, const Say& say, const WallpaperCheckSeams& seams)
{
    const std::vector<SystemWallpaper> wallpapers = SystemWallpaper::available(seams.folders);
    if (wallpapers.empty()) {
        say(QStringLiteral("  – system wallpaper check skipped (none on this computer)"));
        return;
    }
    // Both the loading test and the still get their picture here, so a seam replaces it for both.
    const auto resolve = [&](const BackgroundStyle& style) {
        return seams.resolve ? seams.resolve(style) : BackgroundImageResolver::image(style, seams.folders);
    };
    QStringList names;
    for (const SystemWallpaper& wallpaper : wallpapers) {
        // Each listed wallpaper is loaded, not just the one drawn below, and the first null
        // picture ends the check.
        if (resolve(BackgroundStyle::System { wallpaper.id }).isNull())
            SelfTest::fail(wallpaper.name + QStringLiteral(" is listed but will not load"));
        names.append(wallpaper.name);
    }
    const SystemWallpaper& first = wallpapers.front();
    // The background is set on a copy, so the project itself can still be drawn with its own
    // background for comparison.
    RecordingProject styled = project;
    styled.render.background = BackgroundStyle::System { first.id };
    // Both stills use the same time and height and differ only in the background, so a changed
    // pixel near the corner shows that the wallpaper was drawn.
    const StillRenderer::Frame withWallpaper
        = awaitTurningEvents(StillRenderer::render(styled, compositor, 1.0, 540, resolve(styled.render.background)));
    const StillRenderer::Frame own = awaitTurningEvents(StillRenderer::render(project, compositor, 1.0, 540));
    if (withWallpaper.pixel(8, 8) == own.pixel(8, 8))
        SelfTest::fail(first.name + QStringLiteral(" did not replace the gradient"));

    const QImage picture = withWallpaper.image();
    // The preview is an extra: a still that gives no image writes no file, and the check still
    // passes.
    if (!picture.isNull()) {
        auto* view = new QLabel;
        view->setPixmap(QPixmap::fromImage(picture));
        // Lets the picture fill the label at whatever size the label is given.
        view->setScaledContents(true);
        PreviewHost host;
        host.size = picture.size();
        writePreview(view, QDir(output).filePath(QStringLiteral("background-system.png")), host);
    }
    say(QStringLiteral("  ✓ system wallpapers: ") + names.join(QStringLiteral(", ")) + QStringLiteral(" — ")
        + first.name + QStringLiteral(" renders"));
}

} // namespace tavrin::UIDumpChecks
