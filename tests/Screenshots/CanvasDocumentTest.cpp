/*
 * Checks how a ScreenshotCanvas goes to and from JSON and how it names, crops, places and arranges
 * its pictures. The helpers in the anonymous namespace build the inputs: short JSON texts, a
 * one-picture document, long arrays, and a fully populated canvas with fixed ids. The reading
 * tests send these through json::decode, which throws JsonError when the document as a whole does
 * not read, or through ScreenshotCanvas::read, which also reports what it dropped in a
 * CanvasLeftOut. The later tests skip JSON and call the canvas and picture methods directly on
 * small frames whose results can be worked out by hand. The golden test additionally depends on
 * canvas.json in the source tree, which has to match everyFieldSet() byte for byte.
 */
#include "Screenshots/ScreenshotCanvas.h"
#include "TestSupport/Printers.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Goes through the same decode as a stored document, so a text that does not read as a canvas ends
// in a JsonError rather than a default canvas.
ScreenshotCanvas read(const char* text)
{
    return json::decode<ScreenshotCanvas>(QByteArray(text));
}

// A picture as a canvas stores one, with the frame given.
CanvasImage picture(const QString& name, const QRectF& frame, bool hidden = false)
{
    CanvasImage image;
    image.name = name;
    image.asset = name + QStringLiteral(".png");
    // The picture is therefore shown at scale 1, and its crop stays at the default whole picture.
    // Tests that need another scale overwrite pixelSize afterwards.
    image.pixelSize = frame.size();
    image.frame = frame;
    image.isHidden = hidden;
    return image;
}

// Gives a whole canvas document holding one readable picture, not the bare picture object. Naming
// a key leaves that key out, which is how the tests find out whether a picture can be read without
// it.
QByteArray imageObject(const QString& withoutKey = {})
{
    QJsonObject image {
        { "id", "6A1B2D44-0E8F-4C55-9F6B-1C2D3E4F5A6B" },
        { "name", "Image 1" },
        { "asset", "picture.png" },
        { "pixelSize", QJsonArray { 800, 600 } },
        { "source", "captured" },
        { "frame", QJsonArray { QJsonArray { 0, 0 }, QJsonArray { 800, 600 } } },
        { "crop", QJsonArray { QJsonArray { 0, 0 }, QJsonArray { 1, 1 } } },
        { "isHidden", false },
    };
    // With the default argument this removes nothing, because no key here is empty.
    image.remove(withoutKey);
    return json::toCompactBytes(QJsonObject { { "images", QJsonArray { image } } });
}

// A canvas whose array under key holds count readable pictures or annotations.
QByteArray elements(const char* key, qsizetype count)
{
    // A key other than "images" yields annotations, so callers pass exactly "images" or
    // "annotations".
    QJsonArray array;
    for (qsizetype i = 0; i < count; ++i) {
        if (QLatin1String(key) == QLatin1String("images")) {
            CanvasImage image;
            image.asset = QStringLiteral("picture.png");
            image.pixelSize = QSizeF(8, 6);
            // The x position records the index, so a test can tell from the frame which pictures
            // were kept.
            image.frame = QRectF(double(i), 0, 8, 6);
            array.append(image.toJson());
        } else {
            Annotation annotation;
            annotation.kind = AnnotationKind::rectangle;
            array.append(annotation.toJson());
        }
    }
    return json::toCompactBytes(QJsonObject { { QLatin1String(key), array } });
}

QString goldenPath()
{
    // The two literals are joined at compile time, so TAVRIN_SOURCE_DIR has to be defined by the
    // build as a quoted string.
    return QStringLiteral(TAVRIN_SOURCE_DIR "/tests/Screenshots/golden/canvas.json");
}

// Every field away from its default, dates with fractions the millisecond clock cannot hold.
ScreenshotCanvas everyFieldSet()
{
    // The ids and dates are fixed because the golden test compares the output byte for byte.
    // Changing a value here changes the written text, and canvas.json has to change with it.
    ScreenshotCanvas canvas;
    canvas.id = QUuid(QStringLiteral("{0F3C9E2A-7B41-4D8E-A5C6-91B2D3E4F506}"));
    canvas.title = QStringLiteral("Release notes");
    canvas.created = { 765432109.123456789 };
    canvas.modified = { 765432200.987654321 };
    CanvasImage first = picture(QStringLiteral("Image 1"), { 10.5, -20.25, 640, 400 });
    first.id = QUuid(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
    first.libraryItem = QUuid(QStringLiteral("{AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE}"));
    first.crop = { 0.1, 0.2, 0.7, 0.6 };
    // Hidden and pasted, where the first picture is visible and keeps the default source, so both
    // states go through the round trip.
    CanvasImage second = picture(QStringLiteral("Image 2"), { 700, 0, 320, 200 }, true);
    second.id = QUuid(QStringLiteral("{22222222-3333-4444-8555-666666666666}"));
    second.source = ImageSource::pasted;
    canvas.images = { first, second };
    canvas.arrangement = CanvasArrangement::grid;
    canvas.spacing = 0.0625;
    canvas.sizePreset = CanvasSizePreset::portrait;
    canvas.render.padding = 0.12;
    Annotation arrow;
    arrow.id = QUuid(QStringLiteral("{33333333-4444-4555-8666-777777777777}"));
    arrow.kind = AnnotationKind::arrow;
    arrow.start = 0;
    arrow.end = 1000000;
    Annotation blur;
    blur.id = QUuid(QStringLiteral("{44444444-5555-4666-8777-888888888888}"));
    blur.kind = AnnotationKind::rectangle;
    blur.start = 0;
    blur.end = 1000000;
    canvas.annotations = { arrow, blur };
    canvas.annotationSpace = { -1920.5, -1200, 5760, 3600.25 };
    // Blur regions and steps refer to annotations by id, so the ids of arrow and blur have to be
    // set before these two lines.
    canvas.blurRegions = { blur.id };
    canvas.steps = { { arrow.id, 3 }, { blur.id, -1 } };
    canvas.isEdited = true;
    canvas.exportInfo = CanvasExportInfo { QStringLiteral("JPEG"), true, QStringLiteral("/home/ana/Shot.jpg"),
        { 765432300.5 } };
    return canvas;
}

} // namespace

TEST(CanvasDocument, AnEmptyObjectIsANewCanvas)
{
    // The two clock readings bracket the decode, so the creation date can be checked without
    // knowing it. The date has to come from the clock during the read, not from a fixed default.
    const ReferenceDate before = ReferenceDate::now();
    const ScreenshotCanvas canvas = read("{}");
    const ReferenceDate after = ReferenceDate::now();

    EXPECT_FALSE(canvas.id.isNull());
    // A second read of the same text must give a different id, so a missing id is generated afresh
    // and is not a shared constant.
    EXPECT_NE(canvas.id, read("{}").id);
    EXPECT_FALSE(canvas.title);
    // Exact equality means one clock reading serves both dates; two separate readings could
    // differ.
    EXPECT_EQ(canvas.created, canvas.modified);
    EXPECT_GE(canvas.created, before);
    EXPECT_LE(canvas.created, after);
    EXPECT_TRUE(canvas.images.empty());
    EXPECT_EQ(canvas.render, ScreenshotCanvas::newCanvasRender());
    EXPECT_EQ(canvas.render.padding, 0.08);
    EXPECT_EQ(canvas.render.cornerRadius, 0.018);
    EXPECT_FALSE(canvas.render.cursor.enabled);
    EXPECT_FALSE(canvas.render.camera.enabled);
    EXPECT_FALSE(canvas.render.zoom.enabled);
    // QRectF's own == compares with a tolerance, so rectangles go through exactlyEqual wherever
    // the precise numbers matter.
    EXPECT_TRUE(exactlyEqual(canvas.annotationSpace, QRectF(-1600, -1000, 4800, 3000)));
    EXPECT_EQ(canvas.spacing, 0.04);
    EXPECT_EQ(canvas.arrangement, CanvasArrangement::free);
    EXPECT_EQ(canvas.sizePreset, CanvasSizePreset::fit);
    EXPECT_FALSE(canvas.isEdited);
    EXPECT_FALSE(canvas.exportInfo);
}

TEST(CanvasDocument, MissingAndNullKeysTakeTheNewCanvasValues)
{
    // With a creation date but no modification date, the modification date follows the creation
    // date instead of the clock. The fraction .25 is exact in binary, so comparing for equality is
    // sound.
    const ScreenshotCanvas dated = read(R"({"created": 700000000.25})");
    EXPECT_EQ(dated.modified.seconds, 700000000.25);

    const ScreenshotCanvas nulls = read(R"({"isEdited": null, "exportInfo": null, "title": null, "render": null})");
    EXPECT_FALSE(nulls.isEdited);
    EXPECT_FALSE(nulls.exportInfo);
    EXPECT_FALSE(nulls.title);
    EXPECT_EQ(nulls.render.padding, 0.08);

    // A present render object is read with the project's own defaults for its missing keys.
    const ScreenshotCanvas partial = read(R"({"render": {"cornerRadius": 0.05}})");
    EXPECT_EQ(partial.render.cornerRadius, 0.05);
    // This is the difference between the two fallbacks: a missing or null render takes
    // newCanvasRender() with padding 0.08, while a render object that merely lacks padding takes
    // the RenderSettings value.
    EXPECT_EQ(partial.render.padding, RenderSettings().padding);

    // The raw library item is the one optional key of a picture.
    const ScreenshotCanvas withImage = json::decode<ScreenshotCanvas>(imageObject(QStringLiteral("libraryItem")));
    // An unreadable picture would be dropped without an exception, so the size shows that the
    // picture was accepted. Stopping here also protects the index below.
    ASSERT_EQ(withImage.images.size(), 1u);
    EXPECT_FALSE(withImage.images[0].libraryItem);
}

TEST(CanvasDocument, FilesThatDoNotReadAsACanvas)
{
    // These faults lie in the document itself or in a field of the canvas, and they reject the
    // whole read. A fault inside one element of images or annotations is handled differently, as
    // the next test shows.
    const std::vector<std::pair<const char*, QByteArray>> cases {
        { "pictures that are no array", R"({"images": {"id": 1}})" },
        { "annotations that are no array", R"({"annotations": 5})" },
        { "unknown arrangement", R"({"arrangement": "diagonal"})" },
        { "unknown size preset", R"({"sizePreset": "huge"})" },
        { "title of the wrong type", R"({"title": 5})" },
        { "date as text", R"({"created": "2025-03-14"})" },
        { "steps keyed by something else", R"({"steps": {"first": 1}})" },
        { "steps as an array", R"({"steps": ["6A1B2D44-0E8F-4C55-9F6B-1C2D3E4F5A6B", 1]})" },
        { "blur region that is no id", R"({"blurRegions": ["x"]})" },
        { "not an object", "[]" },
        { "not JSON", "{\"images\": [" },
    };
    for (const auto& [label, bytes] : cases)
        EXPECT_THROW(json::decode<ScreenshotCanvas>(bytes), JsonError) << label;
}

// One picture or annotation that does not read costs only itself: the canvas around it reads, with every other
// picture and annotation, and the read counts it. A canvas at the bounds still reads whole; of one past them (which
// earlier versions wrote) the first pictures and annotations read and the rest are counted as left out.
TEST(CanvasDocument, ABadPictureOrAnnotationIsLeftOutAndTheRestReads)
{
    // Edits the compact text, so the replaced part has to be spelled as it is written there,
    // without spaces. If it did not match, the picture would stay readable and the case would fail
    // on the counts. Each occurrence is replaced: "[800,600]" stands in both pixelSize and frame,
    // so the case with 1000001 changes both.
    const auto withPicture = [](const QByteArray& replaced, const QByteArray& by) {
        QJsonObject bad = JsonReader::parse(QByteArray(imageObject()).replace(replaced, by)).value().toObject();
        return bad[QStringLiteral("images")].toArray().first();
    };
    const auto withoutKey = [](const char* key) {
        return JsonReader::parse(imageObject(QLatin1String(key))).value()[QStringLiteral("images")][0];
    };
    // Each row fills one of the two optionals. The other stays empty, and its array is left as
    // everyFieldSet() wrote it.
    const struct {
        const char* label;
        std::optional<QJsonValue> badImage;
        std::optional<QJsonValue> badAnnotation;
    } cases[] = {
        { "picture without isHidden", withoutKey("isHidden"), {} },
        { "picture without id", withoutKey("id"), {} },
        { "picture without crop", withoutKey("crop"), {} },
        { "picture without pixelSize", withoutKey("pixelSize"), {} },
        { "asset outside the assets folder", withPicture("picture.png", "../outside.png"), {} },
        { "frame of absurd size", withPicture("[[0,0],[800,600]]", "[[0,0],[1e300,600]]"), {} },
        { "picture wider than a million pixels", withPicture("[800,600]", "[1000001,1]"), {} },
        { "picture that is a number", QJsonValue(7), {} },
        { "annotation of an unknown kind", {}, QJsonObject { { "kind", "spiral" } } },
        { "annotation that is text", {}, QJsonValue(QStringLiteral("arrow")) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScreenshotCanvas canvas = everyFieldSet();
        QJsonObject object = canvas.toJson().toObject();
        if (c.badImage) {
            QJsonArray images = object[QStringLiteral("images")].toArray();
            // Placed between the two good pictures, so the reader has to go on after the bad one
            // and keep the order of its neighbours.
            images.insert(1, *c.badImage);
            object[QStringLiteral("images")] = images;
        }
        if (c.badAnnotation) {
            QJsonArray annotations = object[QStringLiteral("annotations")].toArray();
            // Placed first, so a reader that stopped at the first bad annotation would lose the
            // two good ones.
            annotations.insert(0, *c.badAnnotation);
            object[QStringLiteral("annotations")] = annotations;
        }
        // This variable hides the read() helper for the rest of the loop body.
        ScreenshotCanvas read;
        CanvasLeftOut leftOut;
        ASSERT_NO_THROW(read = ScreenshotCanvas::read(JsonReader::parse(json::toCompactBytes(object)), leftOut));
        EXPECT_EQ(read, canvas);
        // The four counts are unreadable pictures, unreadable annotations, pictures past the bound
        // and annotations past the bound. A bad picture gives { 1, 0, 0, 0 }.
        EXPECT_EQ(leftOut, (CanvasLeftOut { c.badImage ? 1 : 0, c.badAnnotation ? 1 : 0, 0, 0 }));
    }

    for (const char* key : { "images", "annotations" }) {
        SCOPED_TRACE(key);
        const bool images = QLatin1String(key) == QLatin1String("images");
        const qsizetype most = images ? ScreenshotCanvas::maxImages : ScreenshotCanvas::maxAnnotations;
        CanvasLeftOut leftOut;
        const ScreenshotCanvas full = ScreenshotCanvas::read(JsonReader::parse(elements(key, most)), leftOut);
        // The document fills just one of the two arrays, so the sum is the size of the one under
        // test.
        EXPECT_EQ(qsizetype(full.images.size() + full.annotations.size()), most);
        EXPECT_FALSE(leftOut.any());

        const ScreenshotCanvas past = ScreenshotCanvas::read(JsonReader::parse(elements(key, most + 7)), leftOut);
        EXPECT_EQ(qsizetype(past.images.size() + past.annotations.size()), most);
        // The seven surplus elements are readable, so they count as past the bound and not as
        // unreadable.
        EXPECT_EQ(leftOut, (CanvasLeftOut { 0, 0, images ? 7 : 0, images ? 0 : 7 }));
        if (images) {
            // Frames carry their index as x, so with a bound of 100 the last kept picture has x
            // 99. Keeping the last ones instead would give 106.
            EXPECT_EQ(past.images.back().frame.x(), double(most - 1)) << "the first ones are read";
        }
        // json::decode hands back no counts, but it has to apply the same bounds as
        // ScreenshotCanvas::read.
        const ScreenshotCanvas decoded = json::decode<ScreenshotCanvas>(elements(key, most + 7));
        EXPECT_EQ(qsizetype(decoded.images.size() + decoded.annotations.size()), most) << "decoded as read";
    }
}

// What the user is told was left out: a sentence for the unreadable ones and one for those past the bounds.
TEST(CanvasDocument, WhatWasLeftOutInWords)
{
    // Singular and plural follow each count, a kind with count zero is not mentioned, and the verb
    // turns plural once both kinds are named. When nothing was left out the text is empty, with no
    // sentence at all.
    const std::vector<std::pair<CanvasLeftOut, QString>> cases {
        { {}, QString() },
        { { 1, 0, 0, 0 }, QStringLiteral("1 picture could not be read.") },
        { { 2, 1, 0, 0 }, QStringLiteral("2 pictures and 1 annotation could not be read.") },
        { { 0, 3, 0, 0 }, QStringLiteral("3 annotations could not be read.") },
        { { 0, 0, 1, 0 },
            QStringLiteral("1 picture was more than a canvas holds (100 pictures and 500 annotations).") },
        { { 1, 0, 20, 4 },
            QStringLiteral("1 picture could not be read. 20 pictures and 4 annotations were more than a canvas holds "
                           "(100 pictures and 500 annotations).") },
    };
    for (const auto& [leftOut, words] : cases)
        EXPECT_EQ(leftOut.sentences(), words);
}

TEST(CanvasDocument, WritesTheGoldenFileAndReadsItBackEqual)
{
    const ScreenshotCanvas canvas = everyFieldSet();
    const QByteArray written = json::toBytes(canvas.toJson());

    // Opened without QIODevice::Text, so line endings are compared as they stand on disk.
    QFile golden(goldenPath());
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << goldenPath().toStdString();
    EXPECT_EQ(QString::fromUtf8(written), QString::fromUtf8(golden.readAll()));

    const ScreenshotCanvas back = json::decode<ScreenshotCanvas>(written);
    EXPECT_EQ(back, canvas);
    // The literal has more digits than a double holds at this size, where neighbouring values are
    // about 1.2e-7 apart. Both sides round to the same double, so the test passes only if the
    // writer puts out enough digits to restore it.
    EXPECT_EQ(back.created.seconds, 765432109.123456789);
    EXPECT_EQ(json::toBytes(back.toJson()), written);

    // Lower-case ids read as the same ids.
    QString lowered = QString::fromUtf8(written);
    // The replacement reaches each place an id is written, so the annotation ids change in
    // blurRegions and as keys of steps too. Equal steps below show that the keys are matched as
    // ids and not as text.
    for (const QUuid& id : { canvas.id, canvas.annotations[0].id, canvas.annotations[1].id }) {
        const QString upper = json::fromUuid(id).toString();
        lowered.replace(upper, upper.toLower());
    }
    const ScreenshotCanvas lower = json::decode<ScreenshotCanvas>(lowered.toUtf8());
    EXPECT_EQ(lower.id, canvas.id);
    EXPECT_EQ(lower.steps, canvas.steps);
}

TEST(CanvasDocument, EqualityIsExact)
{
    const ScreenshotCanvas canvas = everyFieldSet();
    ScreenshotCanvas nudged = canvas;
    // setX moves the left edge and keeps the right one, so the width changes along with x.
    nudged.images[0].frame.setX(nudged.images[0].frame.x() + 1e-9);
    EXPECT_NE(nudged, canvas);
    nudged = canvas;
    // At this size a double steps by about 1.2e-7, so 1e-6 is enough to change the stored value; a
    // much smaller nudge would be rounded away.
    nudged.modified.seconds += 1e-6;
    EXPECT_NE(nudged, canvas);
    nudged = canvas;
    // A relative change of 1e-13 lies below the tolerance of about 1e-12 in QRectF's own ==. An
    // equality of the canvas built on that operator would miss it.
    nudged.annotationSpace.setWidth(nudged.annotationSpace.width() * (1 + 1e-13));
    EXPECT_NE(nudged, canvas);
}

TEST(CanvasDocument, NameComesFromTheTitleOrTheCreationDate)
{
    ScreenshotCanvas canvas;
    // The 999 milliseconds show that the name cuts off the fraction: rounding would give 09.26.54.
    // Local time is used here because the name shows local time.
    canvas.created = ReferenceDate::fromDateTime(QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53, 999), Qt::LocalTime));
    EXPECT_EQ(canvas.name(), QStringLiteral("Screenshot 2025-03-14 at 09.26.53"));
    // A title that is present but empty counts as no title and falls back to the date. Spaces, as
    // below, count as a title and are not trimmed.
    canvas.title = QString();
    EXPECT_EQ(canvas.name(), QStringLiteral("Screenshot 2025-03-14 at 09.26.53"));
    canvas.title = QStringLiteral("   ");
    EXPECT_EQ(canvas.name(), QStringLiteral("   "));
}

TEST(CanvasDocument, NextImageNameSkipsTakenNames)
{
    // Gaps are not filled: with just "Image 2" present the next name is "Image 3", although "Image
    // 1" is free. The pictures are added hidden, so hidden names count as taken.
    const std::vector<std::pair<std::vector<QString>, QString>> cases {
        { {}, QStringLiteral("Image 1") },
        { { QStringLiteral("Image 1"), QStringLiteral("Image 2") }, QStringLiteral("Image 3") },
        { { QStringLiteral("Image 2") }, QStringLiteral("Image 3") },
        { { QStringLiteral("Image 3"), QStringLiteral("Photo") }, QStringLiteral("Image 4") },
    };
    for (const auto& [names, expected] : cases) {
        ScreenshotCanvas canvas;
        for (const QString& name : names)
            canvas.images.push_back(picture(name, { 0, 0, 10, 10 }, /*hidden=*/true));
        EXPECT_EQ(canvas.nextImageName(), expected) << names.size();
    }
}

TEST(CanvasDocument, CropKeepsTheVisiblePartInPlace)
{
    struct Case {
        const char* label;
        QRectF crop;
        QRectF expectedCrop;
        QRectF expectedFrame;
    };
    // An 800 × 400 picture shown at half size at (100, 50).
    const std::vector<Case> cases {
        { "too narrow changes nothing", { 0.2, 0.2, 0.005, 0.5 }, { 0, 0, 1, 1 }, { 100, 50, 400, 200 } },
        { "a sliver changes nothing", { 0.2, 0.2, 0.5, 0.0099 }, { 0, 0, 1, 1 }, { 100, 50, 400, 200 } },
        { "clamped to the picture", { -0.5, 0, 1, 1 }, { 0, 0, 0.5, 1 }, { 100, 50, 200, 200 } },
        { "an inner part", { 0.25, 0.5, 0.5, 0.5 }, { 0.25, 0.5, 0.5, 0.5 }, { 200, 150, 200, 100 } },
        { "outside the picture", { 1.5, 0, 1, 1 }, { 0, 0, 1, 1 }, { 100, 50, 400, 200 } },
    };
    for (const Case& c : cases) {
        CanvasImage image = picture(QStringLiteral("Image 1"), { 100, 50, 400, 200 });
        image.pixelSize = { 800, 400 };
        image.setCrop(c.crop);
        EXPECT_TRUE(exactlyEqual(image.crop, c.expectedCrop)) << c.label;
        EXPECT_TRUE(exactlyEqual(image.frame, c.expectedFrame)) << c.label;
        // Holds in each case: wherever the crop lies, the whole picture can be recovered from
        // frame and crop. For the inner part, 200 / 0.5 gives the width 400, and 200 - 0.25 × 400
        // gives x 100.
        EXPECT_TRUE(exactlyEqual(image.uncroppedFrame(), { 100, 50, 400, 200 })) << c.label;
    }

    // Cropping again from a crop, then restoring the whole picture, comes back to the first frame.
    CanvasImage image = picture(QStringLiteral("Image 1"), { 100, 50, 400, 200 });
    image.pixelSize = { 800, 400 };
    image.setCrop({ 0.25, 0.5, 0.5, 0.5 });
    // The second crop is again measured on the whole picture, not on what the first one left: x is
    // 100 + 0.5 × 400 = 300 and the width 0.25 × 400 = 100. Quarters and halves are exact in
    // binary, so going back and forth leaves no rounding error.
    image.setCrop({ 0.5, 0.5, 0.25, 0.25 });
    EXPECT_TRUE(exactlyEqual(image.frame, { 300, 150, 100, 50 }));
    image.setCrop({ 0, 0, 1, 1 });
    EXPECT_TRUE(exactlyEqual(image.frame, { 100, 50, 400, 200 }));
}

TEST(CanvasDocument, ExportSummary)
{
    // "saved" depends on whether a path is present, not on its text, so an empty path still counts
    // as saved while std::nullopt does not. It comes before "copied", although the fields stand
    // the other way round.
    const std::vector<std::pair<CanvasExportInfo, QString>> cases {
        { { QStringLiteral("PNG"), true, QStringLiteral("/tmp/a.png"), {} }, QStringLiteral("PNG · saved · copied") },
        { { QStringLiteral("JPEG"), false, std::nullopt, {} }, QStringLiteral("JPEG") },
        { { QStringLiteral("PNG"), false, QString(), {} }, QStringLiteral("PNG · saved") },
        { { QStringLiteral("PNG"), true, std::nullopt, {} }, QStringLiteral("PNG · copied") },
    };
    for (const auto& [info, expected] : cases)
        EXPECT_EQ(info.summary(), expected);
}

TEST(CanvasDocument, SpacingFollowsTheLargestVisiblePicture)
{
    ScreenshotCanvas canvas;
    // An empty canvas has no picture to measure, yet the result is not zero: 40 is the default
    // spacing 0.04 times 1000.
    EXPECT_EQ(canvas.spacingPixels(), 40);
    canvas.images = { picture(QStringLiteral("Image 1"), { 0, 0, 300, 900 }),
        picture(QStringLiteral("Image 2"), { 0, 0, 5000, 10 }, /*hidden=*/true) };
    // The longer side of the visible picture counts: 0.04 × 900 = 36. The hidden picture would
    // have made it 200.
    EXPECT_DOUBLE_EQ(canvas.spacingPixels(), 36);
}

TEST(CanvasDocument, AddingPlacesThePicture)
{
    // The first picture lands at the origin and sets the annotation space around itself.
    ScreenshotCanvas canvas;
    canvas.add(picture(QStringLiteral("Image 1"), { 500, 500, 800, 600 }));
    // The position the picture came with, (500, 500), is discarded; its size is kept.
    EXPECT_TRUE(exactlyEqual(canvas.images[0].frame, { 0, 0, 800, 600 }));
    // The space is a square centred on the picture's centre (400, 300), with side 3 × 800 = 2400.
    EXPECT_TRUE(exactlyEqual(canvas.annotationSpace, { 400 - 1200, 300 - 1200, 2400, 2400 }));

    // The next one is centred on the last visible one and moved 18 % of the smaller extent right and down; the
    // annotation space stays.
    canvas.add(picture(QStringLiteral("Image 2"), { 0, 0, 200, 1000 }));
    // The smaller extent is taken for each axis separately: 18 % of min(800, 200) is 36 across,
    // and 18 % of min(600, 1000) is 108 down.
    EXPECT_TRUE(exactlyEqual(canvas.images[1].frame, { 400 - 100 + 36, 300 - 500 + 108, 200, 1000 }));
    EXPECT_TRUE(exactlyEqual(canvas.annotationSpace, { -800, -900, 2400, 2400 }));

    // With a centre it is centred there.
    canvas.add(picture(QStringLiteral("Image 3"), { 0, 0, 100, 50 }), QPointF(1000, 1000));
    // With a given centre there is no shift: 1000 - 50 = 950 and 1000 - 25 = 975.
    EXPECT_TRUE(exactlyEqual(canvas.images[2].frame, { 950, 975, 100, 50 }));

    // On a canvas whose pictures are all hidden it goes to the origin; annotations keep the annotation space.
    ScreenshotCanvas hidden;
    hidden.images = { picture(QStringLiteral("Image 1"), { 300, 300, 100, 100 }, /*hidden=*/true) };
    // Without this annotation the picture would be the first visible one on a canvas with nothing
    // drawn. The annotation is what keeps the space from being replaced, which would move the
    // coordinates it is drawn in.
    hidden.annotations = { Annotation() };
    hidden.add(picture(QStringLiteral("Image 2"), { 70, 70, 400, 300 }));
    EXPECT_TRUE(exactlyEqual(hidden.images[1].frame, { 0, 0, 400, 300 }));
    EXPECT_TRUE(exactlyEqual(hidden.annotationSpace, ScreenshotCanvas::defaultAnnotationSpace()));
    // add() does not mark the canvas as edited.
    EXPECT_FALSE(hidden.isEdited);
}

TEST(CanvasDocument, ArrangingKeepsTheGroupsCorner)
{
    struct Case {
        CanvasArrangement arrangement;
        int pictures;
        std::vector<QPointF> origins; // of the visible pictures, 100 × 50 and 60 × 30 alternating, gap 4
    };
    // Pictures start spread about, the group's top-left at (200, 300); the gap is 0.04 × 100.
    const std::vector<Case> cases {
        { CanvasArrangement::row, 3, { { 200, 300 }, { 304, 310 }, { 368, 300 } } },
        { CanvasArrangement::column, 3, { { 200, 300 }, { 220, 354 }, { 200, 388 } } },
        // Five pictures make 3 columns and 2 rows of 100 × 50 cells.
        { CanvasArrangement::grid, 5,
            { { 200, 300 }, { 324, 310 }, { 408, 300 }, { 220, 364 }, { 304, 354 } } },
        // Four make 2 columns.
        { CanvasArrangement::grid, 4, { { 200, 300 }, { 324, 310 }, { 200, 354 }, { 324, 364 } } },
    };
    for (const Case& c : cases) {
        ScreenshotCanvas canvas;
        for (int i = 0; i < c.pictures; ++i) {
            const QSizeF size = i % 2 ? QSizeF(60, 30) : QSizeF(100, 50);
            // Pictures run right and upwards, so the first one is leftmost and the last one
            // topmost. Three of them start at (200, 440), (700, 370) and (1200, 300). The corner
            // (200, 300) belongs to no single picture and has to come from the bounds of the whole
            // group.
            canvas.images.push_back(picture(QStringLiteral("Image %1").arg(i + 1),
                { QPointF(200 + 500.0 * i, 300 + 70.0 * (c.pictures - 1 - i)), size }));
        }
        // If this picture counted, it would pull the corner to -5000 and raise the gap from 4 to
        // 36. The last check in the loop shows that it is not moved either.
        canvas.images.push_back(picture(QStringLiteral("Hidden"), { -5000, -5000, 900, 900 }, /*hidden=*/true));
        canvas.arrangement = c.arrangement;
        canvas.applyArrangement();
        for (int i = 0; i < c.pictures; ++i)
            EXPECT_EQ(canvas.images[size_t(i)].frame.topLeft(), c.origins[size_t(i)])
                << toString(c.arrangement).toStdString() << " picture " << i;
        EXPECT_TRUE(exactlyEqual(canvas.images.back().frame, { -5000, -5000, 900, 900 }));
    }
}
