/*
 * Checks what a copy of annotations carries, how it lands when pasted, which bytes are refused,
 * and the editor commands built on that. The first tests stay in memory: make gathers a selection
 * into a record, encode and decode carry it as CBOR, and placed turns it into new annotations. The
 * X test starts this same executable as a second client, with files and a private X server between
 * the two, and keeps its own event loop turning meanwhile. The peer check must stay above the
 * server's start, because globals of one source file are initialised in order of definition.
 */
#include "Annotations/AnnotationClipboard.h"
#include "Annotations/AnnotationClipboardCommands.h"
#include "Project/ProjectDocument.h"
#include "TestSupport/EditFixtures.h"
#include "Timeline/TimelineModel.h"

#include "TestSupport/PrivateXServer.h"
#include "TestSupport/Waiting.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QClipboard>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tavrin {
namespace {

using namespace tavrin::test;

using Space = AnnotationClipboard::Space;

// The tests select by id, so they rely on two calls giving two different ids; a copied Annotation,
// by contrast, keeps the id of its source. The times 1 to 4 give a length of 3, and a start later
// than 0 lets the editor test see a paste move it.
Annotation box(QPointF from, QPointF to, AnnotationKind kind = AnnotationKind::rectangle)
{
    Annotation annotation;
    annotation.kind = kind;
    annotation.start = 1;
    annotation.end = 4;
    annotation.from = from;
    annotation.to = to;
    return annotation;
}

// Sets only the name of the asset. No file has to exist under it, which is how the tests make an
// annotation whose picture is missing.
Annotation image(const QString& asset)
{
    Annotation annotation = box({ 0.1, 0.1 }, { 0.3, 0.3 }, AnnotationKind::image);
    annotation.imageAsset = asset;
    return annotation;
}

// Compares within a tolerance because sums such as 0.5 + 0.02 are rounded in binary and need not
// equal the written 0.52 bit for bit.
void expectPoint(QPointF actual, QPointF expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-12);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-12);
}

// An assets folder holding the named files.
struct Assets {
    // The folder and its files are deleted with this object, so an Assets must outlive the calls
    // that read from its path.
    QTemporaryDir folder;

    // EXPECT is used because a constructor cannot hold GoogleTest's ASSERT, which returns a
    // value-carrying expression. Each QFile closes at the end of its turn of the loop, so the
    // bytes are on disk before a test reads them.
    explicit Assets(const std::map<QString, QByteArray>& files)
    {
        for (const auto& [name, bytes] : files) {
            QFile file(folder.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
    }
    QString path() const { return folder.path(); }
};

// The list holds two images that name a.png, but only the first is ever selected, so a selection
// matched by file name instead of id would show up as an extra annotation.
TEST(AnnotationClipboard, MakeTakesTheSelectionInListOrderWithItsFilesAndExtras)
{
    const Assets assets({ { "a.png", "AAAA" }, { "moving.gif", "GIF89a" } });
    const Annotation first = image("a.png");
    const Annotation second = box({ 0.2, 0.2 }, { 0.4, 0.4 });
    const Annotation third = image("missing.png");
    const Annotation fourth = image("moving.gif");
    const Annotation unselected = image("a.png");
    const std::vector<Annotation> list { first, second, third, fourth, unselected };

    struct Case {
        const char* name;
        std::set<QUuid> selected;
        std::vector<Annotation> expected; // nothing expected when empty
        std::map<QString, QByteArray> files;
    };
    // The third case names the ids as fourth, second, first and expects first, second, fourth: the
    // list decides the order. The last case still yields a record, since a lost file must not stop
    // the copy.
    const Case cases[] = {
        { "ids matching nothing", { QUuid::createUuid() }, {}, {} },
        { "empty selection", {}, {}, {} },
        { "ids in another order follow the list", { fourth.id, second.id, first.id }, { first, second, fourth },
            { { "a.png", "AAAA" }, { "moving.gif", "GIF89a" } } },
        { "a missing file keeps its name and adds no bytes", { third.id }, { third }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = AnnotationClipboard::make(c.selected, list, assets.path(), Space::recording);
        // A selection that matches nothing gives no record at all rather than an empty one, so
        // has_value must agree with whether the case expects annotations.
        ASSERT_EQ(record.has_value(), !c.expected.empty());
        if (!record)
            continue;
        EXPECT_EQ(record->annotations, c.expected);
        EXPECT_EQ(record->assets, c.files);
        EXPECT_EQ(record->space, Space::recording);
    }

    // Blur ids and steps are carried only for the selected ids.
    const QUuid other = QUuid::createUuid();
    // Each extra is offered one selected and one unselected id. Of the blurs second and
    // unselected, only second stays; of the steps first with 3 and a random id with 4, only first
    // with 3 stays.
    const auto canvas = AnnotationClipboard::make({ first.id, second.id }, list, assets.path(), Space::canvas,
        { second.id, unselected.id }, { { first.id, 3 }, { other, 4 } });
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->space, Space::canvas);
    EXPECT_EQ(canvas->blurs, std::set<QUuid> { second.id });
    // The parentheses around the expected map are needed: the preprocessor would otherwise split
    // the macro's arguments at the commas inside the angle brackets and braces.
    EXPECT_EQ((canvas->steps), (std::map<QUuid, int> { { first.id, 3 } }));
}

// One step is 0.02 of the frame on both axes. An axis that would leave the frame at its far edge
// goes the other way instead, and stops at 0 if there is no room there either. The two axes are
// decided separately, and both corners move by the same amount, so the size is kept.
TEST(AnnotationClipboard, PlacedMovesEachAnnotationInsideTheFrame)
{
    struct Case {
        const char* name;
        QPointF from, to;
        int offsetSteps;
        QPointF expectedFrom, expectedTo;
    };
    // In the third case 0.99 + 0.02 would be 1.01, so x moves by -0.02 to 0.78 and 0.97 while y
    // still gains 0.02. In the last case 0.995 + 0.02 is too far right and 0.01 - 0.02 too far
    // left, so x moves by only -0.01, to 0 and 0.985. The reversed case shows that the larger
    // coordinate is tested, whichever corner holds it.
    const Case cases[] = {
        { "one step", { 0.5, 0.5 }, { 0.7, 0.6 }, 1, { 0.52, 0.52 }, { 0.72, 0.62 } },
        { "three steps", { 0.5, 0.5 }, { 0.7, 0.6 }, 3, { 0.56, 0.56 }, { 0.76, 0.66 } },
        { "right edge at 0.99 moves left", { 0.8, 0.5 }, { 0.99, 0.6 }, 1, { 0.78, 0.52 }, { 0.97, 0.62 } },
        { "reversed corners count by their spans", { 0.99, 0.6 }, { 0.8, 0.5 }, 1, { 0.97, 0.62 }, { 0.78, 0.52 } },
        { "wide span stops at the left edge", { 0.01, 0.3 }, { 0.995, 0.4 }, 1, { 0, 0.32 }, { 0.985, 0.42 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotationClipboard payload;
        payload.annotations = { box(c.from, c.to) };
        const auto placement = AnnotationClipboard::placed(payload, c.offsetSteps);
        ASSERT_EQ(placement.annotations.size(), 1u);
        expectPoint(placement.annotations[0].from, c.expectedFrom);
        expectPoint(placement.annotations[0].to, c.expectedTo);
        EXPECT_NE(placement.annotations[0].id, payload.annotations[0].id);
    }
    // An empty payload must give an empty placement, with no annotations, files, blurs or steps.
    EXPECT_EQ(AnnotationClipboard::placed(AnnotationClipboard {}, 1), AnnotationClipboard::Placement {});
}

// Pasting must leave the copy independent of its source: new ids, new file names, and blurs and
// steps that follow their annotations to the new ids.
TEST(AnnotationClipboard, PlacedGivesFreshIdsFilesAndExtras)
{
    Annotation caption = box({ 0.1, 0.8 }, { 0.9, 0.9 }, AnnotationKind::text);
    caption.isSubtitle = true;
    const Annotation gif = image("moving.gif");
    const Annotation bare = image("sticker");
    const Annotation sharing = image("moving.gif");
    const Annotation missing = image("gone.png");
    AnnotationClipboard payload;
    payload.space = Space::canvas;
    // The order matters below, where the results are checked by index: 0 the caption, 1 and 3 the
    // two images sharing moving.gif, 2 the asset without a suffix, 4 the image whose bytes are not
    // in the payload.
    payload.annotations = { caption, gif, bare, sharing, missing };
    payload.assets = { { "moving.gif", "GIF89a" }, { "sticker", "PNG" } };
    payload.blurs = { gif.id };
    payload.steps = { { bare.id, 7 } };

    const auto placement = AnnotationClipboard::placed(payload, 1);
    ASSERT_EQ(placement.annotations.size(), 5u);
    const auto& placed = placement.annotations;
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_NE(placed[i].id, payload.annotations[i].id);
        EXPECT_EQ(placed[i].kind, payload.annotations[i].kind);
    }
    // A pasted subtitle becomes an ordinary text annotation.
    EXPECT_FALSE(placed[0].isSubtitle);
    // The new name keeps the old suffix, and a name without one, here sticker, gets .png.
    EXPECT_TRUE(placed[1].imageAsset->endsWith(QLatin1String(".gif")));
    EXPECT_TRUE(placed[2].imageAsset->endsWith(QLatin1String(".png")));
    // Two annotations that shared one file get a file each, so the payload's two assets become
    // three in the placement.
    EXPECT_NE(*placed[1].imageAsset, *placed[3].imageAsset);
    // With no bytes to write under a new name, the image keeps the name it had and adds nothing to
    // the placement's assets.
    EXPECT_EQ(placed[4].imageAsset, QStringLiteral("gone.png"));
    EXPECT_EQ((placement.assets),
        (std::map<QString, QByteArray> { { *placed[1].imageAsset, "GIF89a" }, { *placed[2].imageAsset, "PNG" },
            { *placed[3].imageAsset, "GIF89a" } }));
    EXPECT_EQ(placement.blurs, std::set<QUuid> { placed[1].id });
    EXPECT_EQ((placement.steps), (std::map<QUuid, int> { { placed[2].id, 7 } }));
}

// A valid payload as a CBOR map, for the cases that spoil one key.
QCborMap validMap()
{
    AnnotationClipboard record;
    record.annotations = { image("a.png") };
    record.assets = { { "a.png", "AAAA" } };
    // Going through encode keeps the key names and value types those of the real format, so a case
    // spoils exactly one thing.
    return QCborValue::fromCbor(record.encode()).toMap();
}

// Decoding is all or nothing: one bad key or value anywhere makes the whole payload unreadable,
// rather than giving a record with that part left out.
TEST(AnnotationClipboard, UnreadablePayloadsReadAsNothing)
{
    // Without this check every case below could pass for the wrong reason, for example if
    // re-encoding a map already made it unreadable.
    ASSERT_TRUE(AnnotationClipboard::decode(validMap().toCborValue().toCbor()));

    // The Qt CBOR containers hand out copies, so the changed annotation has to be put back into
    // the list and the list back into the map. Inserting under an existing key replaces its value.
    const auto withAnnotationKey = [](const QString& key, const QCborValue& value) {
        QCborMap map = validMap();
        QCborArray list = map.value(QStringLiteral("annotations")).toArray();
        QCborMap first = list.at(0).toMap();
        first.insert(key, value);
        list[0] = first;
        map.insert(QStringLiteral("annotations"), list);
        return map;
    };
    // The record has no steps to carry, yet the key itself is required; its absence is not read as
    // an empty map.
    QCborMap noSteps = validMap();
    noSteps.remove(QStringLiteral("steps"));
    QCborMap videoSpace = validMap();
    videoSpace.insert(QStringLiteral("space"), QStringLiteral("video"));
    // Asset names become file names in a project's assets folder, and this one would point outside
    // it. The imageAsset case below tries the same name from the annotation's side.
    QCborMap escapingAsset = validMap();
    escapingAsset.insert(QStringLiteral("assets"), QCborMap { { QStringLiteral("../x"), QByteArray("AAAA") } });
    QCborMap wrongType = validMap();
    wrongType.insert(QStringLiteral("blurs"), QStringLiteral("not a list"));
    // The name and the letters are the same as in the valid payload; only the CBOR type differs, a
    // text string where a byte string is required.
    QCborMap textAsset = validMap();
    textAsset.insert(QStringLiteral("assets"), QCborMap { { QStringLiteral("a.png"), QStringLiteral("AAAA") } });
    QCborMap badStep = validMap();
    badStep.insert(QStringLiteral("steps"), QCborMap { { QStringLiteral("not-a-uuid"), 1 } });

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "no steps key", noSteps.toCborValue().toCbor() },
        { "space video", videoSpace.toCborValue().toCbor() },
        { "asset named ../x", escapingAsset.toCborValue().toCbor() },
        { "imageAsset ../x",
            withAnnotationKey(QStringLiteral("imageAsset"), QStringLiteral("../x")).toCborValue().toCbor() },
        { "NaN coordinate",
            withAnnotationKey(QStringLiteral("from"), QCborArray { std::numeric_limits<double>::quiet_NaN(), 0.5 })
                .toCborValue()
                .toCbor() },
        { "infinite size",
            withAnnotationKey(QStringLiteral("size"), std::numeric_limits<double>::infinity()).toCborValue().toCbor() },
        { "blurs not a list", wrongType.toCborValue().toCbor() },
        { "asset bytes as text", textAsset.toCborValue().toCbor() },
        { "step keyed by no UUID", badStep.toCborValue().toCbor() },
        { "not CBOR", QByteArray("{\"space\": \"recording\"}") },
        { "empty", QByteArray() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(AnnotationClipboard::decode(c.bytes));
    }
}

// The second X client of the clipboard tests: this test program started again with TAVRIN_CLIPBOARD_PEER set.
// As "read" it writes what the clipboard offers to the file TAVRIN_CLIPBOARD_FILE (the types, whether there is
// plain text, the text, the bytes of the private type); as "own" it puts the bytes of that file on the clipboard
// under the private type, prints "owned" and serves the clipboard until the file TAVRIN_CLIPBOARD_STOP exists.
int runPeer()
{
    // QGuiApplication keeps a reference to argc and uses the argv strings for as long as it lives,
    // so these must not go away before it.
    static int argc = 1;
    static char name[] = "clipboard-peer";
    static char* argv[] = { name, nullptr };
    QGuiApplication app(argc, argv);
    QClipboard& clipboard = *QGuiApplication::clipboard();
    QFile file(qEnvironmentVariable("TAVRIN_CLIPBOARD_FILE"));
    if (qEnvironmentVariable("TAVRIN_CLIPBOARD_PEER") == QLatin1String("read")) {
        const QMimeData* data = clipboard.mimeData();
        if (!data || !file.open(QIODevice::WriteOnly))
            return 1;
        // The data is asked for while this client's application is running, as each request may
        // have to be answered by the other process over X.
        const QByteArray payload = data->data(AnnotationClipboard::mimeType());
        const QStringList formats = data->formats();
        const bool hasText = data->hasText();
        const QString text = data->text();
        QDataStream out(&file);
        // The order of these four values is the file's whole format; offeredToAnotherProcess reads
        // them back in the same order.
        out << formats << hasText << text << payload;
        return 0;
    }
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    auto* data = new QMimeData;
    data->setData(AnnotationClipboard::mimeType(), file.readAll());
    // The clipboard takes ownership of data here, so it must not be deleted.
    clipboard.setMimeData(data);
    std::printf("owned\n");
    // Standard output is a pipe to the parent and therefore buffered. Without the flush the parent
    // would not see the line while this process is waiting.
    std::fflush(stdout);
    // An X selection lives in the client that owns it, so the process has to stay and turn events
    // to answer requests. The exit code is 1 if the wait runs out before the stop file appears.
    return waitTurningEvents([] { return QFile::exists(qEnvironmentVariable("TAVRIN_CLIPBOARD_STOP")); }, 60) ? 0 : 1;
}

// Runs the peer while globals are being initialised, before main and so before any test. The comma
// expression only gives the && a bool operand, as _Exit does not return; it also skips static
// destructors. Standing above kServer, it ends the peer before that could start a server of its
// own, and the peer uses the display it inherited.
const bool kIsPeer = qEnvironmentVariableIsSet("TAVRIN_CLIPBOARD_PEER") && (std::_Exit(runPeer()), true);

// The clipboard is the X server's: a server of this program's own, so no other test takes it meanwhile.
PrivateXServer* const kServer = serverForTheApplication();

// Starts the peer in that role; the environment carries the display and the xcb platform.
void startPeer(QProcess& peer, const QString& role, const QString& file, const QString& stop = {})
{
    // Starts from the whole inherited environment, because the peer must reach the same X server
    // as this program. The stop path is empty in the read role, which does not look at it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVRIN_CLIPBOARD_PEER"), role);
    environment.insert(QStringLiteral("TAVRIN_CLIPBOARD_FILE"), file);
    environment.insert(QStringLiteral("TAVRIN_CLIPBOARD_STOP"), stop);
    peer.setProcessEnvironment(environment);
    peer.start(QCoreApplication::applicationFilePath(), {});
    // ASSERT only returns from this function, which must be void for it; the calling test goes on,
    // and its own checks on the peer then fail.
    ASSERT_TRUE(peer.waitForStarted());
}

// What another process sees on the clipboard. This program serves its requests from its event loop, which
// turns while the peer runs.
struct Offered {
    QStringList formats;
    bool hasText = false;
    QString text;
    QByteArray payload;
};

Offered offeredToAnotherProcess()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("offered"));
    QProcess peer;
    startPeer(peer, QStringLiteral("read"), path);
    // A blocking wait such as waitForFinished would leave the clipboard requests of the peer
    // unanswered, and each process would wait for the other.
    EXPECT_TRUE(waitTurningEvents([&] { return peer.state() == QProcess::NotRunning; }));
    EXPECT_EQ(peer.exitCode(), 0);
    Offered offered;
    QFile file(path);
    // If the peer wrote nothing, the caller gets the default Offered, whose empty payload decodes
    // to nothing, so its comparisons fail instead of reading garbage.
    if (!file.open(QIODevice::ReadOnly))
        return offered;
    QDataStream in(&file);
    in >> offered.formats >> offered.hasText >> offered.text >> offered.payload;
    return offered;
}

TEST(AnnotationClipboard, TheXClipboardCarriesTheRecordAndTheWordsOfOneText)
{
    ASSERT_TRUE(kServer && kServer->running());
    // Other platform plugins, such as offscreen, keep the clipboard inside the process, and the
    // second client would see nothing of it.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QClipboard& clipboard = *QGuiApplication::clipboard();

    Annotation words = box({ 0.2, 0.2 }, { 0.6, 0.3 }, AnnotationKind::text);
    words.text = QStringLiteral("Größe matters");
    Annotation silent = words;
    silent.text.clear();
    std::vector<Annotation> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(words);

    // plainText has three meanings: a value is the text to be offered, an empty string means
    // text/plain is offered but empty, and nullopt means the type is not offered at all. Only a
    // record of exactly one text annotation offers it.
    struct Case {
        const char* name;
        std::vector<Annotation> annotations;
        std::optional<QString> plainText;
    };
    const Case cases[] = {
        { "one text", { words }, words.text },
        { "one empty text", { silent }, QString() },
        { "five texts", five, std::nullopt },
        { "one shape", { box({ 0.1, 0.1 }, { 0.2, 0.2 }) }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotationClipboard record;
        record.annotations = c.annotations;
        record.write(clipboard);
        const Offered offered = offeredToAnotherProcess();
        EXPECT_TRUE(offered.formats.contains(AnnotationClipboard::mimeType()))
            << offered.formats.join(u' ').toStdString();
        EXPECT_EQ(offered.formats.contains(QStringLiteral("text/plain")), c.plainText.has_value())
            << offered.formats.join(u' ').toStdString();
        EXPECT_EQ(offered.hasText, c.plainText.has_value());
        EXPECT_EQ(offered.text, c.plainText.value_or(QString()));
        // decode gives an optional, and an empty one never equals a record, so an unreadable
        // payload fails here too.
        EXPECT_EQ(AnnotationClipboard::decode(offered.payload), record);
    }

    // What the other process reads is the record, and what it puts on the clipboard reads as the record.
    const Assets assets({ { "a.png", QByteArray("\x89PNG\0\1\2", 7) } });
    Annotation picture = image("a.png");
    const auto record = AnnotationClipboard::make({ words.id, picture.id }, { words, picture }, assets.path(),
        Space::canvas, { picture.id }, { { words.id, 2 } });
    ASSERT_TRUE(record);
    ASSERT_EQ(record->assets.size(), 1u);
    record->write(clipboard);
    // The asset's seven bytes include a zero byte, so a trip that treated the payload as a
    // terminated string would cut it short.
    const QByteArray served = offeredToAnotherProcess().payload;
    EXPECT_EQ(AnnotationClipboard::decode(served), record);

    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("payload")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(served);
    // Closing writes out the buffered bytes before the peer opens the file.
    file.close();
    int changes = 0;
    QObject::connect(&clipboard, &QClipboard::dataChanged, [&] { ++changes; });
    const QString stop = folder.filePath(QStringLiteral("stop"));
    QProcess peer;
    startPeer(peer, QStringLiteral("own"), file.fileName(), stop);
    // Also ends when the peer exits, so a peer that failed is noticed at once; the readLine check
    // then finds no line.
    ASSERT_TRUE(waitTurningEvents([&] { return peer.canReadLine() || peer.state() == QProcess::NotRunning; }));
    EXPECT_EQ(peer.readLine(), QByteArray("owned\n"));
    EXPECT_TRUE(waitTurningEvents([&] { return changes > 0; }));
    // Proves that the read below goes to the other process and is not answered from this program's
    // own data.
    EXPECT_FALSE(clipboard.ownsClipboard());
    EXPECT_EQ(AnnotationClipboard::read(clipboard), record);
    // Creating the empty file is the signal for the peer to quit. It must come after the read,
    // since the contents go away with their owner.
    QFile(stop).open(QIODevice::WriteOnly);
    EXPECT_TRUE(waitTurningEvents([&] { return peer.state() == QProcess::NotRunning; }));
}

// The editor's commands over a real document with a 12 s recording, a timeline without a preview and the
// application's X clipboard.
struct EditorWorld {
    // Members are destroyed in reverse order, so the commands go before the timeline and document
    // they were built from, and the folder goes last.
    QTemporaryDir folder;
    std::unique_ptr<ProjectDocument> document;
    std::unique_ptr<TimelineModel> timeline;
    std::unique_ptr<AnnotationClipboardCommands> commands;
    std::vector<std::pair<AnnotationClipboardCommands::NoticeKind, QString>> notices;

    explicit EditorWorld(std::vector<Annotation> annotations)
    {
        // The autosave directory and the recent projects file are placed in the temporary folder
        // too, so a test run does not touch the user's own.
        RecordingProject project = test::project(folder.filePath(QStringLiteral("p.tavrin")), test::metadata());
        project.edits.annotations = std::move(annotations);
        document = std::make_unique<ProjectDocument>(project,
            DocumentServices { Autosave(Autosave::directoryIn(folder.filePath(QStringLiteral("support")))),
                RecentProjects(folder.filePath(QStringLiteral("Tavrin.conf"))), {}, {} });
        timeline = std::make_unique<TimelineModel>(document.get(), nullptr);
        commands = std::make_unique<AnnotationClipboardCommands>(*document, *timeline, *QGuiApplication::clipboard());
        QObject::connect(commands.get(), &AnnotationClipboardCommands::noticeRequested,
            [this](AnnotationClipboardCommands::NoticeKind kind, const QString& title, const QString&) {
                notices.emplace_back(kind, title);
            });
    }
    const std::vector<Annotation>& list() const { return document->project().edits.annotations; }
    QString asset(const QString& name) const
    {
        return document->project().path(RecordingProject::assetsFolder) + u'/' + name;
    }
};

TEST(AnnotationClipboardCommands, CopyPasteAndDuplicateInTheEditor)
{
    Annotation picture = image("a.png");
    picture.start = 2;
    picture.end = 4;
    EditorWorld editor({ picture, box({ 0.5, 0.5 }, { 0.7, 0.6 }) });
    // QFile creates a file but not the folders above it.
    QDir().mkpath(editor.document->project().path(RecordingProject::assetsFolder));
    QFile file(editor.asset(QStringLiteral("a.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("PNGBYTES");
    file.close();

    EXPECT_FALSE(editor.commands->copy()); // nothing selected
    editor.timeline->setSelection(TimelineSelection::annotations({ editor.list()[0].id, editor.list()[1].id }));
    // The count is taken before the copy because the change is noticed from the event loop.
    // Pasting before it has risen could work from the clipboard's earlier state.
    const quint64 changes = editor.commands->changeCount();
    ASSERT_TRUE(editor.commands->copy());
    ASSERT_TRUE(waitTurningEvents([&] { return editor.commands->changeCount() > changes; }));
    EXPECT_TRUE(editor.commands->canPaste());
    using Kind = AnnotationClipboardCommands::NoticeKind;
    EXPECT_EQ(editor.notices.back(), std::make_pair(Kind::info, QStringLiteral("Copied 2 annotations")));
    const QUuid pictureID = editor.list()[0].id;
    const QUuid boxID = editor.list()[1].id;

    // Two pastes of the same contents fan out by one and two steps, each one undo step selecting what it placed
    // and offering Undo. Placed a second before the playhead (0), at 0 keeping their lengths, they come first in
    // the list, which is kept in start order (the picture, starting later than the box, goes after it).
    ASSERT_TRUE(editor.commands->paste());
    ASSERT_TRUE(editor.commands->paste());
    ASSERT_EQ(editor.list().size(), 6u);
    // The list is now image, box, image, box from the two pastes, then the old box starting at 1
    // and the old picture starting at 2. Equal starts keep the order of pasting, so index 1 is the
    // first pasted box at 0.5 + 0.02 and index 3 the second at 0.5 + 0.04.
    expectPoint(editor.list()[1].from, { 0.52, 0.52 });
    expectPoint(editor.list()[3].from, { 0.54, 0.54 });
    EXPECT_EQ(editor.list()[4].id, boxID);
    EXPECT_EQ(editor.list()[5].id, pictureID);
    EXPECT_EQ(editor.document->undoStack()->undoText(), QStringLiteral("Paste"));
    EXPECT_EQ(editor.notices.back(), std::make_pair(Kind::undo, QStringLiteral("Pasted 2 annotations")));
    EXPECT_EQ(editor.timeline->selection().annotationIds(), (QSet<QUuid> { editor.list()[2].id, editor.list()[3].id }));
    EXPECT_EQ(editor.list()[2].start, 0);
    // The picture ran from 2 to 4, so its length of 2 is kept from the new start at 0.
    EXPECT_EQ(editor.list()[2].end, 2);
    // Each pasted image has its own file with the bytes.
    for (size_t i : { 0u, 2u }) {
        ASSERT_TRUE(editor.list()[i].imageAsset);
        EXPECT_NE(*editor.list()[i].imageAsset, QStringLiteral("a.png"));
        QFile copy(editor.asset(*editor.list()[i].imageAsset));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), QByteArray("PNGBYTES"));
    }

    // Duplicate places the selection one step away without touching the clipboard's run.
    editor.commands->duplicate();
    ASSERT_EQ(editor.list().size(), 8u);
    EXPECT_EQ(editor.document->undoStack()->undoText(), QStringLiteral("Duplicate"));
    EXPECT_EQ(editor.notices.back(), std::make_pair(Kind::undo, QStringLiteral("Duplicated 2 annotations")));
    // The selection was the second paste, with its box at 0.54, so the duplicate lies one step on
    // at 0.56. It goes in after the pasted ones, at indices 4 and 5.
    expectPoint(editor.list()[5].from, { 0.56, 0.56 });
    ASSERT_TRUE(editor.commands->paste());
    // Counted from the copied box, 0.5 + 3 × 0.02. Had the duplicate advanced the run, this would
    // be the fourth step, 0.58.
    expectPoint(editor.list()[7].from, { 0.56, 0.56 }); // the third paste of the same contents

    // A payload copied on a canvas is refused with a notice, and nothing is placed.
    AnnotationClipboard canvas = *AnnotationClipboard::make({ editor.list()[1].id }, editor.list(), {}, Space::canvas);
    canvas.write(*QGuiApplication::clipboard());
    // The return value is true even though nothing is placed: the commands dealt with the paste by
    // showing the notice. The list stays at the 10 it had after the third paste.
    EXPECT_TRUE(editor.commands->paste());
    EXPECT_EQ(editor.list().size(), 10u);
    EXPECT_EQ(editor.notices.back(), std::make_pair(Kind::error, QStringLiteral("Copied from a screenshot")));
}

} // namespace
} // namespace tavrin
