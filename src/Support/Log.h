#pragma once

#include <QLoggingCategory>

// Logging categories are named app.tavrin.recorder.<category>, one per component.
namespace tavrin::log {
Q_DECLARE_LOGGING_CATEGORY(app)
Q_DECLARE_LOGGING_CATEGORY(editor)
Q_DECLARE_LOGGING_CATEGORY(session)
Q_DECLARE_LOGGING_CATEGORY(writer)
Q_DECLARE_LOGGING_CATEGORY(camera)
Q_DECLARE_LOGGING_CATEGORY(cursor)
Q_DECLARE_LOGGING_CATEGORY(narration)
Q_DECLARE_LOGGING_CATEGORY(screenshots)
Q_DECLARE_LOGGING_CATEGORY(library)
Q_DECLARE_LOGGING_CATEGORY(media)
Q_DECLARE_LOGGING_CATEGORY(gpu)
Q_DECLARE_LOGGING_CATEGORY(render)
Q_DECLARE_LOGGING_CATEGORY(exporter)
} // namespace tavrin::log

namespace tavrin {
// The application identifier that prefixes every category, settings suite and private MIME type.
inline constexpr const char* kAppId = "app.tavrin";
} // namespace tavrin
