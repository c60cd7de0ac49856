/*
 * Defines the categories declared in the header, each as a function that the qCDebug() family
 * takes by name; logging rules match the string instead.
 */
#include "Support/Log.h"

namespace tavrin::log {
// Function and string endings agree except for exporter, because export is a C++ keyword.
Q_LOGGING_CATEGORY(app, "app.tavrin.recorder.app")
Q_LOGGING_CATEGORY(editor, "app.tavrin.recorder.editor")
Q_LOGGING_CATEGORY(session, "app.tavrin.recorder.session")
Q_LOGGING_CATEGORY(writer, "app.tavrin.recorder.writer")
Q_LOGGING_CATEGORY(camera, "app.tavrin.recorder.camera")
Q_LOGGING_CATEGORY(cursor, "app.tavrin.recorder.cursor")
Q_LOGGING_CATEGORY(narration, "app.tavrin.recorder.narration")
Q_LOGGING_CATEGORY(screenshots, "app.tavrin.recorder.screenshots")
Q_LOGGING_CATEGORY(library, "app.tavrin.recorder.library")
Q_LOGGING_CATEGORY(media, "app.tavrin.recorder.media")
Q_LOGGING_CATEGORY(gpu, "app.tavrin.recorder.gpu")
Q_LOGGING_CATEGORY(render, "app.tavrin.recorder.render")
Q_LOGGING_CATEGORY(exporter, "app.tavrin.recorder.export")
} // namespace tavrin::log
