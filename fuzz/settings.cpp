// The settings records kept as JSON (the look, capture options, export settings, branding, zoom settings):
// every input is decoded as each of them. A decode either succeeds or throws JsonError; what decodes must
// write and decode back to the same text, so that a stored setting never changes meaning.

#include "FuzzSupport.h"

#include "Project/ExportSettings.h"
#include "Project/BrandingSettings.h"
#include "Project/CaptureOptions.h"
#include "Project/RenderSettings.h"
#include "Project/ZoomSettings.h"

using namespace tavrin;

namespace {

template <class Record> void checkRecord(const JsonReader& document, const char* name)
{
    QByteArray written;
    try {
        written = json::toBytes(document.as<Record>().toJson());
    } catch (const JsonError&) {
        return;
    }
    try {
        if (json::toBytes(json::decode<Record>(written).toJson()) != written)
            fuzz::fail(QStringLiteral("%1 reads back different after writing:\n%2")
                           .arg(QLatin1String(name), QString::fromUtf8(written)));
    } catch (const JsonError& error) {
        fuzz::fail(QStringLiteral("%1 does not read back what it wrote: %2\n%3")
                       .arg(QLatin1String(name), error.message(), QString::fromUtf8(written)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<JsonReader> document;
    try {
        document = JsonReader::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const JsonError&) {
        return 0;
    }
    checkRecord<RenderSettings>(*document, "RenderSettings");
    checkRecord<CaptureOptions>(*document, "CaptureOptions");
    checkRecord<ExportSettings>(*document, "ExportSettings");
    checkRecord<BrandingSettings>(*document, "BrandingSettings");
    checkRecord<ZoomSettings>(*document, "ZoomSettings");
    return 0;
}
