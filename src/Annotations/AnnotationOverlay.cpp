/*
 * Paints the model's targets and turns Qt events into calls on the model, which holds the
 * annotation state. Pointer events go to the model, and its changed signal comes back to
 * modelChanged(), which first brings the caption editor in line with the edited caption and then
 * repaints. m_pressTaken links a press to the moves and release that follow, so the model receives
 * those only for a press it accepted. The model's size is kept equal to the widget's, because
 * targets and pointer positions share the widget's coordinates.
 */
#include "Annotations/AnnotationOverlay.h"

#include "Annotations/CaptionEditor.h"
#include "Controls/Look.h"

#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QToolTip>

namespace tavrin {

namespace {

constexpr double kCornerRadius = 4;
constexpr double kOutlineOpacity = 0.85;
constexpr double kHandleBorder = 2;
constexpr double kEditorOutlineWidth = 1.5;
constexpr double kHintFontSize = 11;
constexpr double kHintBottom = 10;
constexpr QSizeF kHintPadding{10, 5};
constexpr double kHintOpacity = 0.65;

QColor colour(const OrvelColor& c)
{
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a));
}

// A rounded rectangle stroked inside its edge.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& colour, double width)
{
    painter.setPen(QPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path moves in by half the width. With width 1.5 the
    // inset is 0.75 and the outer edge of the stroke falls on rect; the radius shrinks by the same
    // amount to keep the corners concentric.
    const double inset = width / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
}

void paintHandle(QPainter& painter, QPointF centre, double diameter, const QColor& accent)
{
    const double r = diameter / 2;
    // A soft black shadow of radius 2 around the disc.
    painter.setPen(Qt::NoPen);
    // The larger, fainter disc comes first and the smaller one covers its middle, so the shadow
    // darkens towards the handle. For a diameter of 12 the radii are 8 and then 7, with opacities
    // of 0.11 and 0.165.
    for (int ring = 2; ring >= 1; --ring) {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(0.33 / (ring + 1))));
        painter.drawEllipse(centre, r + ring, r + ring);
    }
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, r, r);
    painter.setPen(QPen(accent, kHandleBorder));
    painter.setBrush(Qt::NoBrush);
    // Keeps the accent ring within the white disc: a pen of 2 centred on r - 1 covers r - 2 to r.
    const double inner = r - kHandleBorder / 2;
    painter.drawEllipse(centre, inner, inner);
}

void paintHint(QPainter& painter, const QString& hint, QSizeF frame)
{
    painter.setFont(lookFont(kHintFontSize, QFont::Medium));
    const QSizeF text = painter.fontMetrics().size(Qt::TextSingleLine, hint);
    // A text of 100 by 14 gives a capsule of 120 by 24, and half that height as corner radius
    // makes its ends full semicircles.
    const QSizeF capsule(text.width() + 2 * kHintPadding.width(), text.height() + 2 * kHintPadding.height());
    const QRectF rect(QPointF((frame.width() - capsule.width()) / 2, frame.height() - kHintBottom - capsule.height()),
                      capsule);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, float(kHintOpacity)));
    painter.drawRoundedRect(rect, capsule.height() / 2, capsule.height() / 2);
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignCenter, hint);
}

} // namespace

AnnotationOverlay::AnnotationOverlay(AnnotationOverlayModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_cancelDrawing(new QShortcut(QKeySequence(Qt::Key_Escape), this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Annotations"));
    if (parent) {
        setGeometry(parent->rect());
        // The parent's resizes are seen through this filter, since a child widget is not resized
        // along with its parent unless a layout does it.
        parent->installEventFilter(this);
    }
    m_model->setSize(size());
    // "Cancel drawing": Esc while a drawing tool is on, anywhere in the window.
    m_cancelDrawing->setContext(Qt::WindowShortcut);
    // Enabled only while a tool is chosen, so that Esc otherwise stays free for the rest of the
    // window.
    m_cancelDrawing->setEnabled(m_model->drawingTool().has_value());
    connect(m_cancelDrawing, &QShortcut::activated, m_model, [this] { m_model->setDrawingTool(std::nullopt); });
    connect(m_model, &AnnotationOverlayModel::changed, this, &AnnotationOverlay::modelChanged);
    connect(m_model, &AnnotationOverlayModel::drawingToolChanged, this, [this] {
        m_cancelDrawing->setEnabled(m_model->drawingTool().has_value());
        // The tool can change without any pointer movement, so the cursor is worked out again from
        // where the pointer is now.
        updateCursor(mapFromGlobal(QCursor::pos()));
    });
}

AnnotationOverlay::~AnnotationOverlay()
{
    // The model outlives this widget, and a drag still running would otherwise wait for a release
    // that can no longer arrive.
    m_model->cancelDrag();
}

bool AnnotationOverlay::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<OverlayTarget> target = m_model->hitTest(help->pos());
        if (target && !target->help.isEmpty()) {
            QToolTip::showText(help->globalPos(), target->help, this);
            return true;
        }
        // Nothing here has a hover text: the widget beneath (the parent) may have one of its own.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

bool AnnotationOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void AnnotationOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_model->setSize(size());
}

void AnnotationOverlay::hideEvent(QHideEvent* event)
{
    // A drag cut short by hiding never gets its release.
    m_model->cancelDrag();
    m_pressTaken = false;
    QWidget::hideEvent(event);
}

void AnnotationOverlay::modelChanged()
{
    syncEditor();
    update();
}

void AnnotationOverlay::syncEditor()
{
    const Annotation* caption = m_model->editedCaption();
    bool made = false;
    // The editor belongs to one caption id. While the id stays the same the editor is kept, and
    // only its caption and geometry are refreshed below; a different id or no caption ends it.
    if (!caption || caption->id != m_editorCaption) {
        if (m_editor) {
            // Deleted later: this may run inside the editor's own key or focus handler.
            m_editor->disconnect(this);
            m_editor->disconnect(m_model);
            m_editor->hide();
            m_editor->deleteLater();
            m_editor = nullptr;
            // Both members are cleared before the model is told, because its listeners may bring
            // control back into this function, which must then find no old editor.
            m_editorCaption = {};
            // Cut off from the model, its focus-out was not heard: the typing ends here, however it ended.
            m_model->setEditingText(false);
            if (m_editor)
                return; // the model's listeners started another caption meanwhile
            // Fetched again because the call above may have changed the annotations, leaving the
            // earlier pointer stale.
            caption = m_model->editedCaption();
        }
        m_editorCaption = {};
        if (!caption)
            return;
        m_editor = new CaptionEditor(this);
        m_editorCaption = caption->id;
        made = true;
        const QUuid id = caption->id;
        connect(m_editor, &CaptionEditor::textEdited, m_model, &AnnotationOverlayModel::setEditedText);
        connect(m_editor, &CaptionEditor::focusChanged, m_model, &AnnotationOverlayModel::setEditingText);
        // The id is captured by value, so a late commit request from this editor cannot commit a
        // different caption that is being edited by then.
        connect(m_editor, &CaptionEditor::commitRequested, m_model, [this, id] {
            if (m_model->editingCaption() == id)
                m_model->commitEditing();
        });
    }
    AnnotationCanvas& canvas = m_model->canvas();
    const CaptionLayout::Geometry geometry
        = CaptionLayout::layout(*caption, canvas.subtitleStyle(), size(), m_model->freeCentre(*caption),
                                canvas.annotationSizeScale(), canvas.captionWrapFraction());
    m_editor->present(*caption, geometry);
    // Must follow present(), which hands the editor its caption. It runs only for a new editor, as
    // selecting on later updates would make each key replace what was typed so far.
    if (made && m_selectsTextOnStart)
        m_editor->selectAll();
}

void AnnotationOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Palette::current().accent;
    QColor outline = Qt::white;
    outline.setAlphaF(float(kOutlineOpacity));
    using Kind = OverlayTarget::Kind;
    for (const OverlayTarget& target : m_model->targets()) {
        switch (target.kind) {
        case Kind::caption:
            if (target.selected)
                strokeInside(painter, target.rect, kCornerRadius, outline, 1);
            break;
        case Kind::moveRegion:
            strokeInside(painter, target.rect, kCornerRadius, outline, 1);
            break;
        case Kind::tailHandle:
        case Kind::headHandle:
            paintHandle(painter, target.rect.center(), m_model->metrics().handleSize, accent);
            break;
        case Kind::select:
        case Kind::editorBackdrop:
        case Kind::drawing:
            break;
        }
    }
    // The editor is a child widget and so paints after its parent: the backdrop and outline drawn
    // here lie beneath its text. The backdrop's radius grows with the caption's font size.
    if (m_editor && m_model->editedCaption()) {
        const CaptionLayout::Geometry& g = m_editor->captionGeometry();
        if (g.look.backdrop) {
            const double radius = CaptionLayout::kBackdropRadius * g.fontSize;
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour(*g.look.backdrop));
            painter.drawRoundedRect(g.box, radius, radius);
        }
        strokeInside(painter, g.outline, kCornerRadius, accent, kEditorOutlineWidth);
    }
    if (const std::optional<QString> hint = m_model->drawingHint())
        paintHint(painter, *hint, size());
}

void AnnotationOverlay::mousePressEvent(QMouseEvent* event)
{
    forwardPress(event, &AnnotationOverlayModel::press);
}

void AnnotationOverlay::forwardPress(QMouseEvent* event, bool (AnnotationOverlayModel::*handler)(QPointF, bool))
{
    // Other buttons never reach the handler, because the && stops at the first test. An ignored
    // mouse event is passed by Qt to the parent widget.
    m_pressTaken = event->button() == Qt::LeftButton
        && (m_model->*handler)(event->position(), event->modifiers() & Qt::ShiftModifier);
    if (!m_pressTaken)
        event->ignore();
}

void AnnotationOverlay::mouseMoveEvent(QMouseEvent* event)
{
    // Runs before the press test because mouse tracking delivers moves without a button held, and
    // the crosshair depends on the position alone.
    updateCursor(event->position());
    if (!m_pressTaken) {
        event->ignore();
        return;
    }
    m_model->move(event->position());
}

void AnnotationOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressTaken || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Cleared before the model is called, so anything that release() sets off already sees the
    // press as finished.
    m_pressTaken = false;
    m_model->release(event->position());
}

void AnnotationOverlay::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends a double click in place of the second press, so it has to set m_pressTaken as well
    // for the moves and the release after it.
    forwardPress(event, &AnnotationOverlayModel::doubleClick);
}

void AnnotationOverlay::leaveEvent(QEvent* event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}

void AnnotationOverlay::updateCursor(QPointF point)
{
    // Unsetting, rather than setting an arrow, lets the parent's cursor show through.
    if (m_model->showsCrosshair(point))
        setCursor(Qt::CrossCursor);
    else
        unsetCursor();
}

} // namespace tavrin
