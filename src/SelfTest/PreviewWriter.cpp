#include "SelfTest/PreviewWriter.h"

#include "SelfTest/SelfTest.h"
#include "SelfTest/UIPreviewDump.h"
#include "Support/AtomicFile.h"
#include "Support/Error.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QWidget>

#include <memory>

namespace tavrin {

namespace {

// The widget the view is laid out in: it paints what goes behind the view and nothing else.
class HostWidget : public QWidget {
public:
    explicit HostWidget(PreviewHost::Background background)
        : m_background(background)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_background == PreviewHost::Background::none)
            return;
        QPainter painter(this);
        if (m_background == PreviewHost::Background::backdrop)
            painter.fillRect(rect(), UIPreviewDump::backdrop(QRectF(rect())));
        else
            painter.fillRect(rect(), palette().color(QPalette::Window));
    }

private:
    PreviewHost::Background m_background;
};

QSize hostSize(const QWidget& host, const PreviewHost& options)
{
    QSize size;
    if (options.size) {
        size = *options.size;
    } else if (options.width) {
        const QLayout* layout = host.layout();
        const int height = layout->hasHeightForWidth() ? layout->heightForWidth(*options.width)
                                                       : layout->sizeHint().height();
        size = QSize(*options.width, height);
    } else {
        // A view that names no size hint (negative sides) still gets a picture of one point.
        size = host.layout()->sizeHint();
    }
    return size.expandedTo(QSize(1, 1));
}

} // namespace

QSize writePreview(QWidget* view, const QString& path, const PreviewHost& options)
{
    const QString name = QFileInfo(path).fileName();
    const auto host = std::make_unique<HostWidget>(options.background);
    host->setAttribute(Qt::WA_DontShowOnScreen);
    host->setAttribute(Qt::WA_TranslucentBackground);
    host->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    if (options.palette)
        host->setPalette(*options.palette);
    auto* layout = new QGridLayout(host.get());
    layout->setContentsMargins(options.padding, options.padding, options.padding, options.padding);
    layout->setSpacing(0);
    layout->addWidget(view, 0, 0);
    // In a fixed size a view that can grow fills it; one that cannot sits in the middle.
    if (options.size) {
        const QSize room = *options.size - QSize(2 * options.padding, 2 * options.padding);
        const QSize most = view->maximumSize();
        if (most.width() < room.width() || most.height() < room.height())
            layout->setAlignment(view, Qt::AlignCenter);
    }
    layout->activate();

    const QSize size = hostSize(*host, options);
    host->setFixedSize(size);
    host->show(); // never mapped: laid out and polished only
    layout->activate();
    QCoreApplication::sendPostedEvents();
    if (options.ready) {
        UIPreviewDump::waitFor(options.ready, 30, 0.1);
        layout->activate();
        QCoreApplication::sendPostedEvents();
    }

    const qreal ratio = host->devicePixelRatioF();
    QImage image(
        QSize(qRound(size.width() * ratio), qRound(size.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        SelfTest::fail(QStringLiteral("could not render ") + name);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        host->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    host->hide();

    // Encoded first, then written as every file of the program: whole or not at all, and never through a link
    // that someone put in the output folder (it is refused, and what it leads to left alone).
    QByteArray png;
    QBuffer buffer(&png);
    QImageWriter writer(&buffer, "png");
    if (!buffer.open(QIODevice::WriteOnly) || !writer.write(image))
        SelfTest::fail(QStringLiteral("could not write ") + name);
    try {
        AtomicFile::write(path, png);
    } catch (const Error&) {
        SelfTest::fail(QStringLiteral("could not write ") + name);
    }
    SelfTest::pass(QStringLiteral("%1  %2x%3").arg(name).arg(image.width()).arg(image.height()));
    return image.size();
}

} // namespace tavrin
