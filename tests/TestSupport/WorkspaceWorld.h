#pragma once

// A screenshot workspace's world: a library in a temporary folder, pictures stored in it as raw items, and the
// save and preview timers of the workspace, which the test fires by hand.

#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "TestSupport/ManualTimer.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tavrin::test {

// A canvas file of the base canvas with `images` pictures and `annotations` annotations (all readable), with one
// element that does not read put second among those of unreadableKey ("images" or "annotations") when given.
QByteArray canvasFile(const ScreenshotCanvas& base, int images, int annotations, const char* unreadableKey = nullptr);

class WorkspaceWorld {
public:
    WorkspaceWorld();
    // The library in base (a SmallDisk's folder) instead of a temporary folder.
    explicit WorkspaceWorld(const QString& base);

    ScreenshotLibrary& library() { return *m_library; }
    QString root() const;
    QString lastCanvasPath() const;
    // The bytes of last-canvas, "(missing)" without one.
    QByteArray lastCanvas() const;

    // A workspace over the library, its timers the world's (those of the workspace made last).
    std::unique_ptr<ScreenshotWorkspace> workspace(std::shared_ptr<Compositor> compositor = nullptr);
    TimerLog& saveTimer() const { return *m_save; }
    TimerLog& previewTimer() const { return *m_preview; }

    // A captured raw item of the library: a PNG of one colour.
    ScreenshotItem picture(QSize size = { 40, 30 }, QColor colour = QColor(40, 120, 200));

    // The canvas.json saved for the canvas, "(missing)" without one.
    QByteArray savedDocument(const QUuid& canvas);
    // Puts a plain file where the canvas's folder goes (removing the folder), so that it cannot be saved.
    void blockFolder(const QUuid& canvas);

private:
    QTemporaryDir m_dir;
    QString m_base;
    std::unique_ptr<ScreenshotLibrary> m_library;
    std::shared_ptr<TimerLog> m_save;
    std::shared_ptr<TimerLog> m_preview;
};

} // namespace tavrin::test
