/*
 * Turns selected annotations into a self-contained record that can travel over a clipboard or a
 * board, and turns such a record back into annotations ready to insert. On copying, make() gathers
 * the selection with its picture bytes, blur ids and step numbers, encode() writes that as one
 * CBOR map, and mimeData() wraps it for either write(). On pasting, both read() overloads go
 * through fromMimeData() to decode(), which gives a whole record or nothing. placed() then gives
 * the annotations fresh ids and file names, so one record can be placed again and again.
 */
#include "Annotations/AnnotationClipboard.h"

#include "Annotations/AnnotationBoard.h"

#include "Render/ImageFileLimits.h"
#include "Support/ClipboardWrite.h"
#include "Support/FileNames.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QClipboard>
#include <QFileInfo>
#include <QJsonArray>
#include <QMimeData>

#include <cmath>
#include <limits>

namespace tavrin {

// Both directions use this one name: mimeData() stores the record under it and fromMimeData()
// looks for nothing else.
QString AnnotationClipboard::mimeType()
{
    return QStringLiteral("application/x-app.tavrin.annotations");
}

namespace {

// Coordinates are fractions of the frame, so each offset step is 2% of its width and height: three
// steps move a copy by 0.06.
constexpr double kOffsetStep = 0.02;

// decode() compares against the same two words in literals of its own. Changing a word in only one
// place makes it refuse the records written here.
QString spaceName(AnnotationClipboard::Space space)
{
    return space == AnnotationClipboard::Space::canvas ? QStringLiteral("canvas") : QStringLiteral("recording");
}

// Another surface's bytes for a file name of its assets folder; nothing when the file is missing, not a plain
// name, not a regular file or over the image file limit.
std::optional<QByteArray> readAsset(const QString& folder, const QString& name)
{
    const std::optional<QString> path = ImageFileLimits::fileInFolder(folder, name);
    // Opened again: the descriptor read is the one checked.
    const std::unique_ptr<QFile> file = path ? ImageFileLimits::openFile(*path) : nullptr;
    if (!file)
        return std::nullopt;
    QByteArray bytes = file->readAll();
    if (bytes.size() > ImageFileLimits::kMaxFileBytes) // it grew after the check
        return std::nullopt;
    return bytes;
}

// Moves the span lo..hi by the offset when it stays inside the frame, else back by as much, never below 0.
double shiftFor(double a, double b, double offset)
{
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    // With an offset of 0.02, a span 0.2..0.5 moves to 0.22..0.52. A span 0.6..0.99 has only 0.01
    // left, so it moves back to 0.58..0.97. A span 0..1 has no room on either side and stays where
    // it is.
    return 1 - hi >= offset ? offset : -std::min(offset, lo);
}

// True when the value holds only what the JSON coding can hold as written: maps with text keys, arrays, text,
// finite numbers, booleans and null. CBOR would carry NaN, byte strings or tags that the conversion to JSON
// turns into something else (NaN into null, which reads as a missing key), so they are refused here.
bool isPlainJson(const QCborValue& value)
{
    switch (value.type()) {
    case QCborValue::Integer:
    case QCborValue::String:
    case QCborValue::True:
    case QCborValue::False:
    case QCborValue::Null:
        return true;
    case QCborValue::Double:
        return std::isfinite(value.toDouble());
    case QCborValue::Array: {
        const QCborArray array = value.toArray();
        return std::all_of(array.begin(), array.end(), [](const QCborValue& element) { return isPlainJson(element); });
    }
    case QCborValue::Map: {
        const QCborMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            // JSON objects have text keys only, and the conversion would turn a key such as the
            // integer 1 into the text "1".
            if (!it.key().isString() || !isPlainJson(it.value()))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// Reads an id in the text form that encode() writes with json::fromUuid(). A value that is not
// text, or text the JSON coder rejects, gives nothing instead of an exception.
std::optional<QUuid> uuidFrom(const QCborValue& value)
{
    if (!value.isString())
        return std::nullopt;
    try {
        return JsonReader(QJsonValue(value.toString())).toUuid();
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

} // namespace

// Keeps the order of the given annotations, not that of the selected ids, which are a sorted set.
// Ids that match no annotation are ignored, and when none match there is no record.
std::optional<AnnotationClipboard> AnnotationClipboard::make(const std::set<QUuid>& selected,
    const std::vector<Annotation>& annotations, const QString& assetsFolder, Space space, const std::set<QUuid>& blurs,
    const std::map<QUuid, int>& steps)
{
    AnnotationClipboard record;
    record.space = space;
    for (const Annotation& annotation : annotations) {
        if (selected.contains(annotation.id))
            record.annotations.push_back(annotation);
    }
    if (record.annotations.empty())
        return std::nullopt;
    for (const Annotation& annotation : record.annotations) {
        if (!annotation.imageAsset)
            continue;
        // An unreadable picture does not stop the copy: the annotation keeps its asset name and
        // the record holds no bytes for it. Annotations may share a name, and the file is then
        // read once for each, so a failed later read also drops the bytes of an earlier one.
        if (auto bytes = readAsset(assetsFolder, *annotation.imageAsset))
            record.assets[*annotation.imageAsset] = std::move(*bytes);
        else
            record.assets.erase(*annotation.imageAsset);
    }
    for (const QUuid& id : blurs) {
        if (selected.contains(id))
            record.blurs.insert(id);
    }
    for (const auto& [id, step] : steps) {
        if (selected.contains(id))
            record.steps.emplace(id, step);
    }
    return record;
}

// Works on copies and leaves the payload unchanged. The caller gets the new picture files as bytes
// by name in the placement; nothing is written to disk here.
AnnotationClipboard::Placement AnnotationClipboard::placed(const AnnotationClipboard& payload, int offsetSteps)
{
    const double offset = offsetSteps * kOffsetStep;
    Placement placement;
    for (Annotation annotation : payload.annotations) {
        // The payload's blurs and steps are keyed by the id from the copy, so it must be kept
        // before the new one replaces it.
        const QUuid oldId = annotation.id;
        // Both ends get the same shift, worked out per axis, so size and direction stay. One axis
        // may move forward while the other moves back.
        const QPointF shift(shiftFor(annotation.from.x(), annotation.to.x(), offset),
            shiftFor(annotation.from.y(), annotation.to.y(), offset));
        annotation.from += shift;
        annotation.to += shift;
        annotation.id = QUuid::createUuid();
        annotation.isSubtitle = false;
        if (annotation.imageAsset) {
            const auto bytes = payload.assets.find(*annotation.imageAsset);
            if (bytes != payload.assets.end()) {
                const QString extension = QFileInfo(*annotation.imageAsset).suffix();
                // Each annotation gets a file name of its own, even where two shared one picture,
                // so it cannot collide with a file in the target folder. Only the suffix of the
                // old name survives, with png when there is none. Without bytes in the payload the
                // old name stays.
                const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.'
                    + (extension.isEmpty() ? QStringLiteral("png") : extension);
                placement.assets[name] = bytes->second;
                annotation.imageAsset = name;
            }
        }
        if (payload.blurs.contains(oldId))
            placement.blurs.insert(annotation.id);
        if (const auto step = payload.steps.find(oldId); step != payload.steps.end())
            placement.steps.emplace(annotation.id, step->second);
        placement.annotations.push_back(std::move(annotation));
    }
    return placement;
}

// CBOR holds the picture files as raw byte strings, while the annotations keep their JSON coding
// inside it. All five keys are written even when their content is empty, because decode() requires
// each of them.
QByteArray AnnotationClipboard::encode() const
{
    QJsonArray list;
    for (const Annotation& annotation : annotations)
        list.append(annotation.toJson());
    QCborMap files;
    for (const auto& [name, bytes] : assets)
        files.insert(name, bytes);
    QCborArray blurIds;
    for (const QUuid& id : blurs)
        blurIds.append(json::fromUuid(id).toString());
    QCborMap stepNumbers;
    for (const auto& [id, step] : steps)
        stepNumbers.insert(json::fromUuid(id).toString(), step);
    QCborMap record;
    record.insert(QStringLiteral("space"), spaceName(space));
    record.insert(QStringLiteral("annotations"), QCborArray::fromJsonArray(list));
    record.insert(QStringLiteral("assets"), files);
    record.insert(QStringLiteral("blurs"), blurIds);
    record.insert(QStringLiteral("steps"), stepNumbers);
    return record.toCborValue().toCbor();
}

std::optional<AnnotationClipboard> AnnotationClipboard::decode(const QByteArray& bytes)
{
    QCborParserError error;
    const QCborValue root = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError || !root.isMap())
        return std::nullopt;
    const QCborMap map = root.toMap();
    const QCborValue space = map.value(QStringLiteral("space"));
    const QCborValue list = map.value(QStringLiteral("annotations"));
    const QCborValue files = map.value(QStringLiteral("assets"));
    const QCborValue blurIds = map.value(QStringLiteral("blurs"));
    const QCborValue stepNumbers = map.value(QStringLiteral("steps"));
    // A missing key comes back as an undefined value, so these type checks refuse incomplete
    // records too.
    if (!space.isString() || !list.isArray() || !files.isMap() || !blurIds.isArray() || !stepNumbers.isMap())
        return std::nullopt;

    AnnotationClipboard record;
    if (space.toString() == QLatin1String("recording"))
        record.space = Space::recording;
    else if (space.toString() == QLatin1String("canvas"))
        record.space = Space::canvas;
    else
        return std::nullopt;

    // Must come before toJsonValue(), which converts silently; afterwards the altered values could
    // not be told from genuine ones.
    if (!isPlainJson(list))
        return std::nullopt;
    try {
        const JsonReader reader(list.toJsonValue(), QStringLiteral("annotations"));
        record.annotations = reader.as<std::vector<Annotation>>();
    } catch (const JsonError&) {
        return std::nullopt;
    }

    const QCborMap fileMap = files.toMap();
    for (auto it = fileMap.begin(); it != fileMap.end(); ++it) {
        // One bad entry refuses the whole record. The names must be plain and the sizes within the
        // limit that readAsset() applies on copying.
        if (!it.key().isString() || !FileNames::isPlain(it.key().toString()) || !it.value().isByteArray())
            return std::nullopt;
        QByteArray file = it.value().toByteArray();
        if (file.size() > ImageFileLimits::kMaxFileBytes)
            return std::nullopt;
        record.assets[it.key().toString()] = std::move(file);
    }
    for (const QCborValue& value : blurIds.toArray()) {
        const std::optional<QUuid> id = uuidFrom(value);
        if (!id)
            return std::nullopt;
        // Ids are not matched against the annotations. One that belongs to none has no effect,
        // since placed() looks up by annotation id.
        record.blurs.insert(*id);
    }
    const QCborMap stepMap = stepNumbers.toMap();
    for (auto it = stepMap.begin(); it != stepMap.end(); ++it) {
        const std::optional<QUuid> id = uuidFrom(it.key());
        const QCborValue step = it.value();
        // CBOR integers are 64 bits wide. The range is checked before the cast, so 2147483648 is
        // refused rather than wrapped to a negative step.
        if (!id || !step.isInteger() || step.toInteger() < std::numeric_limits<int>::min()
            || step.toInteger() > std::numeric_limits<int>::max())
            return std::nullopt;
        record.steps[*id] = int(step.toInteger());
    }
    return record;
}

// The caller owns the returned object until it hands it on, as both write() overloads do at once.
QMimeData* AnnotationClipboard::mimeData() const
{
    auto* data = new QMimeData;
    data->setData(mimeType(), encode());
    // A single text annotation is offered as plain text as well, so that programs which do not
    // know the private type can paste its words.
    if (annotations.size() == 1 && annotations.front().kind == AnnotationKind::text)
        data->setText(annotations.front().text);
    return data;
}

bool AnnotationClipboard::write(AnnotationBoard& board) const
{
    return board.setMimeData(mimeData());
}

std::optional<AnnotationClipboard> AnnotationClipboard::read(const AnnotationBoard& board)
{
    // The board's data is valid only until the next call on it, so it is decoded at once and the
    // pointer is not kept.
    return fromMimeData(board.mimeData());
}

bool AnnotationClipboard::write(QClipboard& clipboard) const
{
    return writeClipboard(clipboard, mimeData(), mimeType());
}

std::optional<AnnotationClipboard> AnnotationClipboard::read(const QClipboard& clipboard)
{
    return fromMimeData(clipboard.mimeData());
}

std::optional<AnnotationClipboard> AnnotationClipboard::fromMimeData(const QMimeData* data)
{
    // An empty board gives a null pointer, which counts as holding no annotations, just like data
    // without the private type.
    if (!data || !data->hasFormat(mimeType()))
        return std::nullopt;
    return decode(data->data(mimeType()));
}

} // namespace tavrin
