/*
 * Checks the timeline's selection and the annotation clipboard by using them as the editor would,
 * stopping at the first failed expectation because fail() throws. The selection check works on
 * values alone. The clipboard check runs one sequence whose steps build on each other: fixtures
 * and a picture file are made, copied to a board, read back, pasted, and then a lone caption is
 * copied over them. The overload without a board supplies a private X selection and hands over to
 * the one that does the work.
 */
#include "App/AnnotationSelfTests.h"

#include "Annotations/AnnotationBoard.h"
#include "Annotations/AnnotationClipboard.h"
#include "Annotations/SelectionBoard.h"
#include "Platform/X11/X11Error.h"
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestPictures.h"
#include "Support/Log.h"
#include "Timeline/TimelineSelection.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tavrin::AnnotationSelfTests {

namespace {

using SelfTest::fail;

// "none", or "annotations(<ids in order>)" and the like, for a message.
QString describe(const TimelineSelection& selection)
{
    // The kinds are tried in turn and each returns at once, so whatever reaches the end is a set
    // of annotations.
    if (selection.isNone())
        return QStringLiteral("none");
    if (const std::optional<QUuid> clip = selection.clipId())
        return QStringLiteral("clip(") + clip->toString(QUuid::WithoutBraces) + u')';
    if (const std::optional<QUuid> zoom = selection.zoomId())
        return QStringLiteral("zoom(") + zoom->toString(QUuid::WithoutBraces) + u')';
    if (const std::optional<QString> row = selection.audioRowId())
        return QStringLiteral("audio(") + *row + u')';
    QStringList ids;
    for (const QUuid& id : selection.annotationIds())
        ids << id.toString(QUuid::WithoutBraces);
    // Sorted as text, so the same selection gives the same message whatever order its ids came in.
    ids.sort();
    return QStringLiteral("annotations(") + ids.join(QStringLiteral(", ")) + u')';
}

// The fixture annotation of the clipboard check: a new annotation's defaults with the given kind and times.
Annotation fixture(AnnotationKind kind, double start, double end, OrvelColor colour, double size)
{
    // The defaults supply everything not set here, among them the id by which the checks tell the
    // annotations apart.
    Annotation a;
    a.kind = kind;
    a.start = start;
    a.end = end;
    a.color = colour;
    a.size = size;
    return a;
}

// An 8 × 8 opaque blue PNG.
QByteArray badgePNG()
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        fail(QStringLiteral("screenshots: no context"));
    image.fill(QColor(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        fail(QStringLiteral("screenshots: could not encode a fixture"));
    return bytes;
}

// Replaces a file already there; a write that takes fewer bytes than it was given counts as a
// failure.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail(QStringLiteral("clipboard: could not write ") + path + QStringLiteral(": ") + file.errorString());
}

// Never returns, as fail() throws, so callers can use an optional right after the test that would
// have led here.
[[noreturn]] void missed(const QString& sentence)
{
    fail(QStringLiteral("clipboard: ") + sentence);
}

} // namespace

void checkSelection()
{
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    // toggling() and removing() return a new selection and leave their own as it was, which is why
    // one and both can be tried several times below.
    const TimelineSelection one = TimelineSelection::annotation(first);
    if (!one.annotationIds().contains(first) || one.soleAnnotation() != first)
        fail(QStringLiteral("selecting one annotation did not select it"));

    const TimelineSelection both = one.toggling(second);
    // With two selected there must be no sole annotation, so soleAnnotation() has to come back
    // empty.
    if (!both.annotationIds().contains(first) || !both.annotationIds().contains(second) || both.soleAnnotation())
        fail(QStringLiteral("shift-clicking a second annotation did not add it"));
    if (both.toggling(second).soleAnnotation() != first)
        fail(QStringLiteral("shift-clicking a selected annotation did not take it away"));
    if (both.removing(first).soleAnnotation() != second)
        fail(QStringLiteral("removing one of two left ") + describe(both.removing(first)));
    // An emptied selection has to compare equal to none(), whether its last annotation was toggled
    // off or removed.
    if (one.toggling(first) != TimelineSelection::none() || one.removing(first) != TimelineSelection::none())
        fail(QStringLiteral("emptying a selection left an empty set rather than .none"));

    // A click on an annotation as the overlay takes it: Shift held toggles, else the click selects it alone.
    const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    // Toggling into an empty selection must give the same as selecting alone, so the check below
    // holds whether or not Shift is down while the test runs.
    const TimelineSelection clicked
        = shift ? TimelineSelection::none().toggling(first) : TimelineSelection::annotation(first);
    if (clicked != TimelineSelection::annotation(first))
        fail(QStringLiteral("a plain click did not select what was clicked"));
    SelfTest::pass(
        QStringLiteral("annotations: selection is a set \u2014 shift-click adds, takes away, and never empties"));
}

void checkClipboard(const QString& assets)
{
    // Optional, because the constructor may throw: the board is built inside the try but lives
    // until the check ends, and is given up even when a check throws.
    std::optional<SelectionBoard> board;
    try {
        // A name of this check's own: two self-tests on one X server (two users of one display, parallel runs)
        // would otherwise take the selection from each other between a write and its read-back.
        board.emplace(QLatin1String(kAppId) + QStringLiteral(".selftest-")
            + QUuid::createUuid().toString(QUuid::WithoutBraces));
    } catch (const X11Error&) {
        SelfTest::skip(QStringLiteral("annotation clipboard"), QStringLiteral("no X display"));
        return;
    }
    // Called outside the try, so that an X11Error from the check itself is not reported as a
    // missing display.
    checkClipboard(assets, *board);
}

void checkClipboard(const QString& assets, AnnotationBoard& board)
{
    const OrvelColor red { 1, 59.0 / 255, 48.0 / 255, 1 };
    const OrvelColor white { 1, 1, 1, 1 };

    Annotation arrow = fixture(AnnotationKind::arrow, 0, 2, red, 0.03);
    arrow.from = QPointF(0.2, 0.3);
    arrow.to = QPointF(0.5, 0.6);
    Annotation drawing = fixture(AnnotationKind::freehand, 0, 2, red, 0.009);
    drawing.setStroke({ QPointF(0.1, 0.1), QPointF(0.3, 0.2), QPointF(0.2, 0.4) });
    // The blur region is a plain rectangle with alpha 0; only its id in blurs tells it from any
    // other rectangle.
    const Annotation blur = fixture(AnnotationKind::rectangle, 0, 1'000'000, OrvelColor { 1, 1, 1, 0 }, 0.055);
    Annotation badge = fixture(AnnotationKind::image, 0, 1'000'000, white, 0.055);
    badge.imageAsset = QStringLiteral("badge.png");
    Annotation caption = fixture(AnnotationKind::text, 1, 2, white, 0.055);
    caption.text = QStringLiteral("Said out loud");
    caption.isSubtitle = true;
    // The checks below pick annotations by position (0 arrow, 1 drawing, 2 blur, 3 badge, 4
    // caption), so this order must stay.
    const std::vector<Annotation> annotations { arrow, drawing, blur, badge, caption };
    // Says what to copy, and later shows whether a pasted annotation still has an original's id.
    std::set<QUuid> ids;
    for (const Annotation& annotation : annotations)
        ids.insert(annotation.id);
    const std::set<QUuid> blurs { blur.id };
    const std::map<QUuid, int> steps { { badge.id, 3 } };

    // The picture has to be on disk before the copy is made from the assets folder; the bytes are
    // kept to compare with those that come back.
    const QByteArray badgeBytes = badgePNG();
    if (!QDir().mkpath(assets))
        missed(QStringLiteral("could not create ") + assets);
    writeFile(QDir(assets).filePath(QStringLiteral("badge.png")), badgeBytes);

    const std::optional<AnnotationClipboard> made
        = AnnotationClipboard::make(ids, annotations, assets, AnnotationClipboard::Space::canvas, blurs, steps);
    if (!made)
        missed(QStringLiteral("nothing was collected to copy"));
    if (!made->write(board))
        missed(QStringLiteral("the payload would not encode"));
    if (!AnnotationClipboard::read(board))
        missed(QStringLiteral("our own type did not come back off the pasteboard"));
    // held is done with before the board is read again, since a SelectionBoard frees its last
    // result at each read.
    if (const QMimeData* held = board.mimeData(); held && held->hasText())
        missed(QStringLiteral("five annotations went over as plain text as well"));
    // Everything checked from here on comes from this reading of the board, not from made, so a
    // loss on the way shows.
    const std::optional<AnnotationClipboard> payload = AnnotationClipboard::read(board);
    if (!payload)
        missed(QStringLiteral("nothing to read back"));

    QStringList kinds;
    for (const Annotation& annotation : payload->annotations)
        kinds << toString(annotation.kind);
    // Compared as an ordered list: this also proves that the payload has five annotations, which
    // the positions used below need.
    if (kinds != QStringList { "arrow", "freehand", "rectangle", "image", "text" })
        missed(QStringLiteral("kinds came back as ") + SelfTest::ReportText::names(kinds));
    if (payload->annotations[0].from != QPointF(0.2, 0.3) || payload->annotations[0].to != QPointF(0.5, 0.6))
        missed(QStringLiteral("the arrow's geometry moved in transit"));
    if (payload->annotations[1].points != drawing.points)
        missed(QStringLiteral("a drawing lost its stroke"));
    const auto carried = payload->assets.find(QStringLiteral("badge.png"));
    if (carried == payload->assets.end() || carried->second != badgeBytes)
        missed(QStringLiteral("the image's bytes did not travel with it"));

    const AnnotationClipboard::Placement pasted = AnnotationClipboard::placed(*payload, 1);
    // Settles the count first, so that positions 0 to 4 exist in the checks that follow.
    if (pasted.annotations.size() != annotations.size())
        missed(QStringLiteral("a paste placed %1 of 5 annotations").arg(pasted.annotations.size()));
    for (const Annotation& annotation : pasted.annotations) {
        if (ids.contains(annotation.id))
            missed(QStringLiteral("a pasted copy kept the original's identity"));
    }
    // The set must hold the copy's new id and nothing else; an original's id left in it fails as
    // well.
    if (pasted.blurs != std::set<QUuid> { pasted.annotations[2].id })
        missed(QStringLiteral("a pasted blur is a transparent rectangle nobody can find"));
    // The number 3 was filed under the original badge's id and must now be found under the copy's.
    const auto step = pasted.steps.find(pasted.annotations[3].id);
    if (step == pasted.steps.end() || step->second != 3)
        missed(QStringLiteral("a pasted badge lost its number, so the next step reuses it"));
    if (pasted.annotations[4].isSubtitle)
        missed(QStringLiteral("a copied subtitle is still flagged, so Generate would sweep it away"));
    // One step is 0.02 on each axis: the arrow's start goes from x 0.2 to 0.22 and its end from y
    // 0.6 to 0.62, with 0.0001 allowed for rounding.
    const Annotation& moved = pasted.annotations[0];
    if (std::abs(moved.from.x() - 0.22) > 0.0001 || std::abs(moved.to.y() - 0.62) > 0.0001)
        missed(QStringLiteral("the copy did not land beside its original (") + SelfTest::ReportText::point(moved.from)
            + QStringLiteral(" \u2192 ") + SelfTest::ReportText::point(moved.to) + u')');

    const std::optional<QString>& copiedName = pasted.annotations[3].imageAsset;
    // The name is tested before it is used, and finding it among the pasted assets here is what
    // lets at() below succeed.
    if (!copiedName || !pasted.assets.contains(*copiedName))
        missed(QStringLiteral("the pasted badge has no image"));
    if (*copiedName == QLatin1String("badge.png"))
        missed(QStringLiteral("the copy shares the original's asset file"));
    const QString copiedPath = QDir(assets).filePath(*copiedName);
    // The paste only hands over the bytes, so the check stores them under the new name itself.
    // With the original's file then removed, the copy's must still be there; it stays in assets
    // afterwards.
    writeFile(copiedPath, pasted.assets.at(*copiedName));
    QFile::remove(QDir(assets).filePath(QStringLiteral("badge.png")));
    if (!QFile::exists(copiedPath))
        missed(QStringLiteral("deleting the original took the copy's image with it"));

    // Starts again from the original caption, not the pasted one, and in recording space where the
    // five were copied in canvas space.
    const std::optional<AnnotationClipboard> lone
        = AnnotationClipboard::make({ caption.id }, annotations, assets, AnnotationClipboard::Space::recording);
    if (!lone)
        missed(QStringLiteral("a lone caption collected nothing"));
    // The order matters: the write replaces the five annotations on the board, and only after it
    // can the text read back be the caption's.
    if (!lone->write(board) || !board.mimeData() || board.mimeData()->text() != QLatin1String("Said out loud"))
        missed(QStringLiteral("a single caption did not also go over as its words"));
    SelfTest::pass(
        QStringLiteral("annotations: clipboard round-trips through the pasteboard, and a copy is re-minted"));
}

} // namespace tavrin::AnnotationSelfTests
