// cursor.json: the fast reader (JsonScanner straight into CursorTimeline) against the strict coder (JsonReader
// over QJsonDocument), which is the reference. For every text fromFileBytes() must give what the strict coder
// gives, the same timeline to the bit or the same error sentence; the fast reader alone must never read a text
// the strict coder rejects; and what was read must write (toFileBytes) and read back to the same timeline.

#include "FuzzSupport.h"

#include "Project/CursorTimeline.h"

using namespace tavrin;

namespace {

// A timeline as the file's own text, which tells numbers apart to the bit (shortest round-trip form, the sign
// of zero included) where CursorEvent's operator== takes -0 for 0.
QString fileText(const CursorTimeline& timeline)
{
    try {
        return QString::fromUtf8(timeline.toFileBytes());
    } catch (const JsonError& error) {
        return QStringLiteral("(not written: %1)").arg(error.message());
    }
}

// What a reader makes of a text: its timeline's file text, or the sentence of the JsonError it throws.
template <class Read> QString verdict(Read read)
{
    try {
        return fileText(read());
    } catch (const JsonError& error) {
        return QStringLiteral("(refused: %1)").arg(error.message());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString strict = verdict([&] { return json::decode<CursorTimeline>(text); });
    const QString file = verdict([&] { return CursorTimeline::fromFileBytes(text); });
    if (file != strict)
        fuzz::fail(QStringLiteral("fromFileBytes gives\n%1\nwhere the strict coder gives\n%2").arg(file, strict));
    if (const std::optional<CursorTimeline> fast = CursorTimeline::fromFileBytesFast(text)) {
        if (fileText(*fast) != strict)
            fuzz::fail(QStringLiteral("the fast reader gives\n%1\nwhere the strict coder gives\n%2")
                           .arg(fileText(*fast), strict));
    }
    // A timeline that was read, written out, must read back as written.
    if (file.startsWith(QLatin1Char('{'))) {
        const QByteArray written = file.toUtf8();
        if (verdict([&] { return CursorTimeline::fromFileBytes(written); }) != file)
            fuzz::fail(QStringLiteral("a written timeline does not read back:\n") + file);
    }
    return 0;
}
