/*
 * Sets up a screenshot library in a folder and makes workspaces over it whose timers a test fires
 * by hand. The timer accessors follow the workspace made last, because making one replaces both
 * logs. Reading a saved file or blocking a canvas folder first finishes the record writes under
 * way, so that the disk holds a settled state. A separate function builds canvas files as bytes,
 * with a broken element on request.
 */
#include "TestSupport/WorkspaceWorld.h"

#include "Screenshots/CanvasStore.h"
#include "Support/Json.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/TestFiles.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrin::test {

WorkspaceWorld::WorkspaceWorld()
    : WorkspaceWorld(QString())
{
}

// An empty base selects the temporary folder. That folder is declared before the base path, so it
// exists when its path is read here; it is made, and checked, even when another base is given.
WorkspaceWorld::WorkspaceWorld(const QString& base)
    : m_base(base.isEmpty() ? m_dir.path() : base)
{
    EXPECT_TRUE(m_dir.isValid());
    m_library = std::make_unique<ScreenshotLibrary>(root());
}

QString WorkspaceWorld::root() const
{
    return m_base + QStringLiteral("/Library/Screenshots");
}

QString WorkspaceWorld::lastCanvasPath() const
{
    return root() + QStringLiteral("/last-canvas");
}

QByteArray WorkspaceWorld::lastCanvas() const
{
    // A record write still under way could otherwise leave the older bytes to be read.
    ScreenshotWorkspace::finishRecords();
    return fileBytes(lastCanvasPath());
}

std::unique_ptr<ScreenshotWorkspace> WorkspaceWorld::workspace(std::shared_ptr<Compositor> compositor)
{
    m_save = std::make_shared<TimerLog>();
    m_preview = std::make_shared<TimerLog>();
    // The workspace makes its save timer first, then its preview timer.
    auto made = std::make_shared<int>(0);
    // The count sits behind a shared pointer so that copies of this callable go on counting
    // together. The first call gets the save log, later calls the preview log.
    auto timers = [made, save = m_save, preview = m_preview]() -> std::unique_ptr<OneShotTimer> {
        return std::make_unique<ManualTimer>((*made)++ == 0 ? save : preview);
    };
    return std::make_unique<ScreenshotWorkspace>(*m_library, std::move(compositor), timers);
}

ScreenshotItem WorkspaceWorld::picture(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const std::optional<ScreenshotItem> item
        = m_library->addRaw(encodedPicture(image, "png"), QStringLiteral("png"), ImageSource::captured);
    EXPECT_TRUE(item.has_value());
    // A failed add marks the test as failed and yields a default item, since dereferencing the
    // empty optional would be undefined.
    return item.value_or(ScreenshotItem {});
}

QByteArray WorkspaceWorld::savedDocument(const QUuid& canvas)
{
    ScreenshotWorkspace::finishRecords();
    return fileBytes(QDir(m_library->canvasDirectory(canvas)).filePath(QLatin1String(CanvasStore::documentName)));
}

void WorkspaceWorld::blockFolder(const QUuid& canvas)
{
    // After the workspace's writes under way, which would make the folder again.
    ScreenshotWorkspace::finishRecords();
    const QString folder = m_library->canvasDirectory(canvas);
    // The folder has to go first: a plain file cannot be written at a path that is still a
    // directory.
    QDir(folder).removeRecursively();
    writeFile(folder, "not a folder");
}

QByteArray canvasFile(const ScreenshotCanvas& base, int images, int annotations, const char* unreadableKey)
{
    ScreenshotCanvas canvas = base;
    for (int i = 0; i < images; ++i) {
        CanvasImage image;
        image.asset = QStringLiteral("picture.png");
        image.pixelSize = QSizeF(8, 6);
        image.frame = QRectF(double(i), 0, 8, 6);
        canvas.images.push_back(image);
    }
    for (int i = 0; i < annotations; ++i) {
        Annotation annotation;
        annotation.kind = AnnotationKind::rectangle;
        canvas.annotations.push_back(annotation);
    }
    QJsonObject object = canvas.toJson().toObject();
    if (unreadableKey) {
        QJsonArray array = object[QLatin1String(unreadableKey)].toArray();
        // The index is capped by the array's size: with two readable elements the broken one lands
        // between them, with none it becomes the only element, at index 0.
        array.insert(std::min<qsizetype>(1, array.size()), QJsonObject { { QStringLiteral("kind"), 5 } });
        // The array taken out above is a copy, so the change reaches the file only by storing it
        // back.
        object[QLatin1String(unreadableKey)] = array;
    }
    return json::toBytes(object);
}

} // namespace tavrin::test
