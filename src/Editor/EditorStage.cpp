/*
 * Lays out the preview area and the timeline of an editor and switches what they show with the
 * model's state. Model signals run follow(), which builds the preview and the timeline once a
 * controller exists, sets what is visible and ends in place(), where the geometry and stacking are
 * set; resizes and the notice's signals go to place() directly. A drag over the area is written to
 * the model as feedback, and the model's change signal brings it back through follow() to the
 * overlay and the hint. A supported drop leaves through the model's fileDropped or imageDropped
 * signal.
 */
#include "Editor/EditorStage.h"

#include "Annotations/AnnotationOverlay.h"
#include "Annotations/CaptionEditor.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Controls/UnsupportedDropOverlay.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorNoticeView.h"
#include "Editor/EditorToolSync.h"
#include "Editor/EmptyProjectView.h"
#include "Playback/PreviewController.h"
#include "Playback/PreviewView.h"
#include "Project/ProjectDocument.h"
#include "Render/ImageImport.h"
#include "Timeline/TimelineView.h"

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace tavrin {

namespace {

constexpr int kSpinnerSize = 28;

// The rate handed to the preview view: 59.94 Hz gives 60, and 60 also stands in when there is no
// screen or it reports less than 1 Hz.
int screenFramesPerSecond()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->refreshRate() >= 1 ? static_cast<int>(std::lround(screen->refreshRate())) : 60;
}

} // namespace

// The black area of the preview with what it shows in each state; the drop target of the preview.
class EditorStage::PreviewArea : public QWidget {
public:
    PreviewArea(EditorStage* stage)
        : QWidget(stage)
        , m_stage(stage)
    {
        setAcceptDrops(true);
        setMinimumHeight(160);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Twelve steps of 80 ms make one turn in 0.96 s.
        m_spinner.setInterval(80);
        connect(&m_spinner, &QTimer::timeout, this, [this] {
            m_spin = (m_spin + 1) % 12;
            update();
        });
    }

    void follow()
    {
        // The timer runs only during preparation, so the area is not repainted for a spinner that
        // is not drawn.
        if (m_stage->m_model->isPreparing())
            m_spinner.start();
        else
            m_spinner.stop();
        update();
    }

protected:
    // The area can change size while the stage does not, as when the timeline joins the column, so
    // it asks for a new placement itself.
    void resizeEvent(QResizeEvent*) override { m_stage->place(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.92));
        const EditorModel& model = *m_stage->m_model;
        const QPointF centre = QRectF(rect()).center();
        // Preparation comes before an error, and an error is painted only while there is no
        // controller. In the other states just the black ground is painted, under the child
        // widgets.
        if (model.isPreparing()) {
            for (int i = 0; i < 12; ++i) {
                const double angle = i * 30.0 * M_PI / 180;
                QColor spoke = CaptureStyle::primary();
                // The opacity rises from 0.2 to 1 around the circle. With m_spin at 3, spoke 3
                // gives 0 and is faintest, while spoke 2 gives 11 and is brightest, so the bright
                // end moves on with each step. Adding 12 keeps the remainder from going negative.
                spoke.setAlphaF(0.2 + 0.8 * ((i + 12 - m_spin) % 12) / 11.0);
                painter.setPen(QPen(spoke, 3, Qt::SolidLine, Qt::RoundCap));
                const QPointF direction(std::cos(angle), std::sin(angle));
                painter.drawLine(centre + direction * (kSpinnerSize * 0.28), centre + direction * (kSpinnerSize * 0.5));
            }
        } else if (model.loadError() && !model.controller()) {
            // The unavailable-content placeholder: symbol, title, the reason.
            // Symbolic icons are dark grey: tinted for the black area.
            painter.drawPixmap(QRect(int(centre.x()) - 24, int(centre.y()) - 78, 48, 48),
                Icons::tinted(
                    QStringLiteral("exclamationmark.triangle"), CaptureStyle::secondary(), 48, devicePixelRatioF()));
            painter.setPen(CaptureStyle::primary());
            painter.setFont(lookFont(20, QFont::DemiBold));
            painter.drawText(QRectF(20, centre.y() - 22, width() - 40, 30), Qt::AlignCenter,
                QStringLiteral("Could not open this recording"));
            painter.setPen(CaptureStyle::secondary());
            painter.setFont(lookFont(13));
            painter.drawText(QRectF(40, centre.y() + 14, width() - 80, 60),
                Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, *model.loadError());
        }
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Files, and picture data of any of the types a drop takes (not only what Qt can decode itself).
        if (DropFeedback::of(event->mimeData()).kind == DropFeedback::Kind::none)
            return event->ignore();
        event->acceptProposedAction();
        classify(event);
    }
    void dragMoveEvent(QDragMoveEvent* event) override { classify(event); }
    void dragLeaveEvent(QDragLeaveEvent*) override { m_stage->m_model->setPreviewFeedback(DropFeedback::none()); }

    void dropEvent(QDropEvent* event) override
    {
        EditorModel& model = *m_stage->m_model;
        const QPointF position = event->position();
        // Judged afresh from the drop's own position, since data that is supported still counts
        // for nothing outside the target.
        const DropFeedback feedback = target(position) ? DropFeedback::of(event->mimeData()) : DropFeedback::none();
        // Cleared before the early return, because a drop is not followed by a leave event that
        // would remove the highlight.
        model.setPreviewFeedback(DropFeedback::none());
        if (feedback.kind != DropFeedback::Kind::supported)
            return event->ignore();
        const QRectF preview = m_stage->previewRect();
        // The position is taken relative to the preview's corner. A drop on the empty-project view
        // has no preview to measure against, so the zero point is normalised instead.
        const QPointF unit = model.normalised(preview.isEmpty() ? QPointF() : position - preview.topLeft());
        // Copy, whatever the source proposed, so that a source offering a move does not take its
        // file away.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // A file wins over picture data when the drag carries both; if neither can be read, no
        // signal is sent.
        if (const std::optional<QUrl> file = DroppedFile::url(event->mimeData()))
            emit model.fileDropped(*file, unit);
        else if (const std::optional<ImportedImage> image = ImageImport::fromDrop(event->mimeData()))
            emit model.imageDropped(*image, unit);
    }

private:
    // The drop target: the live preview, or the empty-project view.
    bool target(QPointF position) const
    {
        // follow() shows either this view or the live preview, or neither. In the last case
        // previewRect() is empty, nothing is a target, and a drag gets no highlight.
        const QWidget* empty = m_stage->m_empty;
        if (!empty->isHidden())
            return empty->geometry().contains(position.toPoint());
        return m_stage->previewRect().contains(position);
    }

    void classify(QDragMoveEvent* event)
    {
        const DropFeedback feedback
            = target(event->position()) ? DropFeedback::of(event->mimeData()) : DropFeedback::none();
        m_stage->m_model->setPreviewFeedback(feedback);
        // A refused drag is still held, proposing no action, so the pointer shows the refusal and the leave
        // or the end of the drag reaches the area (an ignored enter would get neither).
        event->setDropAction(feedback.kind == DropFeedback::Kind::supported ? Qt::CopyAction : Qt::IgnoreAction);
        event->accept();
    }

    EditorStage* m_stage;
    QTimer m_spinner;
    int m_spin = 0;
};

// Painted over the preview area without taking input: the drop highlight and the refusal of a drag.
class EditorStage::Overlay : public QWidget {
public:
    Overlay(EditorStage* stage, QWidget* parent)
        : QWidget(parent)
        , m_stage(stage)
    {
        // The overlay covers the whole area above the preview and would otherwise take the clicks
        // meant for the preview and its annotations.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const DropFeedback& feedback = m_stage->m_model->previewFeedback();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (feedback.kind == DropFeedback::Kind::supported) {
            const QRectF preview = m_stage->previewRect();
            // A supported drag without a live preview can only be over the empty-project view, so
            // that gets the border.
            const QRectF target = preview.isEmpty() ? QRectF(m_stage->m_empty->geometry()) : preview;
            // A 3-point border inside the bounds, corner radius 6.
            QPen pen(Palette::current().accent, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            // Moved in by half the pen's width, which keeps the whole 3-point stroke inside the
            // target.
            painter.drawRoundedRect(target.adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
        } else if (feedback.kind == DropFeedback::Kind::unsupported) {
            UnsupportedDropOverlay::paint(painter, *this,
                QRectF(rect()).adjusted(kPreviewInset, kPreviewInset, -kPreviewInset, -kPreviewInset),
                feedback.typeName, false);
        }
    }

private:
    EditorStage* m_stage;
};

// The hint over the column's top while a supported file is dragged over the preview or the timeline.
class EditorStage::DropHint : public QWidget {
public:
    // The line's runs, the targets' names in semibold.
    struct Run {
        QString text;
        bool strong;
    };
    // Measuring, painting and the accessible name all read this one table, so a changed text needs
    // no second edit.
    static const std::array<Run, 4>& runs()
    {
        static const std::array<Run, 4> line { { { QStringLiteral("Drop on the timeline"), true },
            { QStringLiteral(" to insert where you point · "), false }, { QStringLiteral("drop on the preview"), true },
            { QStringLiteral(" to choose: add or open as new"), false } } };
        return line;
    }

    explicit DropHint(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QString line;
        for (const Run& run : runs())
            line += run.text;
        // The text is painted by hand, so a screen reader gets it from here.
        setAccessibleName(line);
    }

    QSize sizeHint() const override
    {
        // Each run is measured in its own weight, since semibold is wider. The padding, 12 points
        // at each side and 6 above and below, must agree with the starting x in paintEvent().
        int width = 0;
        for (const Run& run : runs())
            width += QFontMetrics(font(run)).horizontalAdvance(run.text);
        return { width + 2 * 12, QFontMetrics(font(runs()[0])).height() + 2 * 6 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        // The half-point inset puts the 1-point outline on pixel centres, and a radius of half the
        // height makes round ends.
        capsule.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, QColor::fromRgbF(0, 0, 0, 0.78));
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.14), 1));
        painter.drawPath(capsule);
        painter.setPen(Qt::white);
        double x = 12;
        for (const Run& run : runs()) {
            painter.setFont(font(run));
            painter.drawText(QRectF(x, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, run.text);
            // Advances by the metrics of the font just set, so the next run starts where this one
            // ends.
            x += painter.fontMetrics().horizontalAdvance(run.text);
        }
    }

private:
    static QFont font(const Run& run) { return lookFont(12, run.strong ? QFont::DemiBold : QFont::Normal); }
};

EditorStage::EditorStage(EditorModel* model, std::function<void(bool)> newCapture, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_column(new QVBoxLayout(this))
    , m_area(new PreviewArea(this))
{
    setMinimumWidth(kMinimumWidth);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Stretch 1 gives the area the spare height; the timeline joins later with stretch 0.
    m_column->addWidget(m_area, 1);

    // The empty-project view: what to do with a project that has no clips, and where files can be dropped.
    m_empty = new EmptyProjectView(
        [newCapture] {
            if (newCapture)
                newCapture(false);
        },
        [newCapture] {
            if (newCapture)
                newCapture(true);
        },
        [this] { m_model->document()->requestImport(); }, m_area);

    // The overlay and the notice are children of the area and share its coordinates. The hint
    // belongs to the stage because it lies over the whole column.
    m_overlay = new Overlay(this, m_area);
    m_notice = new EditorNoticeView(&model->notices(), m_area);
    m_hint = new DropHint(this);

    connect(model, &EditorModel::controllerChanged, this, &EditorStage::follow);
    connect(model, &EditorModel::loadErrorChanged, this, &EditorStage::follow);
    connect(model, &EditorModel::projectChanged, this, &EditorStage::follow);
    connect(model, &EditorModel::previewFeedbackChanged, this, &EditorStage::follow);
    connect(model, &EditorModel::timelineFeedbackChanged, this, &EditorStage::follow);
    connect(&model->notices(), &EditorNotices::noticeChanged, this, &EditorStage::place);
    connect(m_notice, &EditorNoticeView::presenceChanged, this, &EditorStage::place);
    // Must come last, as it uses the widgets made above. A model that already has its controller
    // gets its preview and timeline here, without waiting for a signal.
    follow();
}

QRectF EditorStage::fitted(const QRectF& area, double aspect)
{
    // Written as a negation so that a NaN aspect is refused as well as zero and negative ones; the
    // result is then an empty rectangle.
    if (area.width() <= 0 || area.height() <= 0 || !(aspect > 0))
        return {};
    // Tries the full width first. For 16:9 in 1000 x 500 that needs a height of 562.5, too much,
    // so the height is kept and the width becomes about 889.
    QSizeF size(area.width(), area.width() / aspect);
    if (size.height() > area.height())
        size = QSizeF(area.height() * aspect, area.height());
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

QWidget* EditorStage::previewArea() const
{
    return m_area;
}

QWidget* EditorStage::dropHint() const
{
    return m_hint;
}

QRectF EditorStage::previewRect() const
{
    // Asks isHidden(), not isVisible(), so the rectangle is also known while the window itself is
    // not on screen.
    if (!m_preview || m_preview->isHidden())
        return {};
    return QRectF(m_preview->geometry());
}

void EditorStage::follow()
{
    PreviewController* controller = m_model->controller();
    // Runs once, with the first controller; later calls find m_preview set and only change what is
    // visible.
    if (controller && !m_preview) {
        m_preview = new PreviewView(controller, screenFramesPerSecond(), m_area);
        m_preview->showStill(m_model->snapshotFrame());
        m_timeline = new TimelineView(m_model->timeline(), this);
        m_column->addWidget(m_timeline, 0);
        m_timeline->show(); // at once, not on the layout's queued show
        addAnnotationOverlay();
    }
    // Without clips the preview is hidden but kept, ready for clips to come back. The
    // empty-project view needs a controller too, so it stays away during preparation and after a
    // failed one.
    const bool live = controller && m_model->hasClips();
    if (m_preview)
        m_preview->setVisible(live);
    m_empty->setVisible(controller && !live);
    m_hint->setVisible(m_model->showsDropHint());
    m_area->follow();
    // After the visibility is set, because place() reports the preview's size only while the
    // preview is not hidden.
    place();
    m_overlay->update();
}

// Needs m_preview and the model's controller, so follow() calls it right after making the preview.
void EditorStage::addAnnotationOverlay()
{
    // Annotations are drawn, selected and edited right on the preview, with the editor's drawing tool and caption
    // being typed.
    ProjectDocument* document = m_model->document();
    TimelineModel* timeline = m_model->timeline();
    auto* overlayModel = new AnnotationOverlayModel(AnnotationOverlayHost::forEditor(*document, *timeline),
        *m_model->controller(), AnnotationOverlayModel::Metrics {}, this);
    overlayModel->follow(m_model->controller());
    overlayModel->follow(document, timeline);
    keepToolsEqual(m_model, overlayModel);
    // As a child of the preview the overlay moves, hides and goes with it, while its model belongs
    // to the stage.
    m_annotations = new AnnotationOverlay(overlayModel, m_preview);
    m_annotations->show();
}

void EditorStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void EditorStage::place()
{
    const QRect area = m_area->rect();
    m_empty->setGeometry(
        area.adjusted(kEmptyProjectInset, kEmptyProjectInset, -kEmptyProjectInset, -kEmptyProjectInset));
    if (m_preview) {
        // An area of 1000 x 600 leaves 960 x 560 inside; at 16:9 the preview becomes 960 x 540,
        // placed at (20, 30).
        const QRectF inside = QRectF(area).adjusted(kPreviewInset, kPreviewInset, -kPreviewInset, -kPreviewInset);
        const QRect fit = fitted(inside, m_model->outputAspect()).toRect();
        m_preview->setGeometry(fit);
        if (!m_preview->isHidden() && !fit.isEmpty())
            m_model->setPreviewSize(fit.size());
    }
    m_overlay->setGeometry(area);
    // The preview is created after the overlay and the notice and so starts above them. Raising
    // the overlay and then the notice puts them back on top, the notice uppermost.
    m_overlay->raise();

    const QSize notice = m_notice->sizeHint();
    // Narrowed to the area less both insets, and never below zero when the area is smaller than
    // that.
    const int noticeWidth = std::min(notice.width(), std::max(0, area.width() - 2 * kPreviewInset));
    // Coming in or going out, the notice is below its place by what is still to come.
    const int below = int(std::lround((1 - m_notice->presence()) * (notice.height() + kNoticeInset)));
    m_notice->setGeometry((area.width() - noticeWidth) / 2, area.height() - kNoticeInset - notice.height() + below,
        noticeWidth, notice.height());
    m_notice->raise();

    const QSize hint = m_hint->sizeHint();
    // Measured on the stage, not the area: at the minimum width of 660 the hint can be at most 636
    // wide.
    const int hintWidth = std::min(hint.width(), width() - 2 * kHintInset);
    m_hint->setGeometry((width() - hintWidth) / 2, kHintInset, hintWidth, hint.height());
    m_hint->raise();
}

} // namespace tavrin
