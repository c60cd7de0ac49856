/*
 * Edits one value deep inside a JSON document and turns a failed decode into its message. The path
 * is split into steps, then a recursion descends through them and rebuilds each container on the
 * way back, so the caller's root stays unchanged.
 */
#include "RecordJson.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace tavrin::test {

namespace {

QJsonValue editAt(const QJsonValue& node, const QStringList& steps, qsizetype at,
                  const std::optional<QJsonValue>& value)
{
    const QString& step = steps[at];
    const bool last = at + 1 == steps.size();
    if (step.startsWith(QLatin1Char('['))) {
        QJsonArray array = node.toArray();
        const qsizetype index = step.mid(1, step.size() - 2).toLongLong();
        // Only the last step writes or removes; earlier ones put the edited child back in its
        // place.
        if (last && !value)
            array.removeAt(index);
        else
            array[index] = last ? *value : editAt(array.at(index), steps, at + 1, value);
        return array;
    }
    QJsonObject object = node.toObject();
    if (last && !value)
        object.remove(step);
    else
        object[step] = last ? *value : editAt(object.value(step), steps, at + 1, value);
    return object;
}

} // namespace

QJsonValue parseJson(const char* text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString()) << " in " << text;
    return document.object();
}

QJsonValue edited(const QJsonValue& root, const QString& path, const std::optional<QJsonValue>& value)
{
    // "segments[1].source" splits into segments, [1] and source; the kept bracket tells editAt
    // that a step is an index.
    static const QRegularExpression step(QStringLiteral("[^.\\[\\]]+|\\[\\d+\\]"));
    QStringList steps;
    for (const QRegularExpressionMatch& match : step.globalMatch(path))
        steps.append(match.captured());
    return editAt(root, steps, 0, value);
}

QString failureOf(const std::function<void()>& decode)
{
    try {
        decode();
    } catch (const JsonError& error) {
        return error.message();
    }
    // Distinct text, so an unexpected success shows up in the comparison.
    return QStringLiteral("(decoded)");
}

} // namespace tavrin::test
