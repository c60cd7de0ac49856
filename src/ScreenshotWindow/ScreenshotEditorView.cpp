#include "ScreenshotWindow/ScreenshotEditorView.h"

#include "Controls/Look.h"
#include "ScreenshotWindow/CanvasStage.h"
#include "ScreenshotWindow/LibrarySidebar.h"
#include "ScreenshotWindow/ScreenshotCommands.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/ScreenshotOutput.h"
#include "Shell/Preferences.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>

#include <functional>

namespace tavrin {

namespace {

// A plain area painted in a colour of the palette in force, so it follows a change of the desktop's scheme.
class Fill : public QWidget {
public:
    Fill(std::function<QColor()> colour, QWidget* parent)
        : QWidget(parent)
        , m_colour(std::move(colour))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_colour());
    }

private:
    std::function<QColor()> m_colour;
};

QWidget* divider(QWidget* parent)
{
    auto* line = new Fill([] { return Palette::current().separator; }, parent);
    line->setFixedWidth(1);
    return line;
}

QWidget* pane(QWidget* parent, std::function<QColor()> colour, int width, const QString& name)
{
    auto* widget = new Fill(std::move(colour), parent);
    widget->setObjectName(name);
    widget->setFixedWidth(width);
    return widget;
}

QColor windowColour()
{
    return Palette::current().background;
}

} // namespace

ScreenshotEditorView::ScreenshotEditorView(ScreenshotEditorModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_library = new LibrarySidebar(model->workspace(), model->preferences().fileName(), this);
    m_library->setObjectName(QStringLiteral("library"));
    m_library->setFixedWidth(kLibraryWidth);
    connect(m_library, &LibrarySidebar::typingChanged, model, &ScreenshotEditorModel::setSearchingLibrary);
    m_libraryDivider = divider(this);
    m_stage = new CanvasStage(model, this);
    m_stage->setObjectName(QStringLiteral("stage"));
    m_stage->setMinimumWidth(kStageMinimumWidth);
    m_toolRail = pane(
        this, [] { return Palette::current().surface; }, kToolRailWidth, QStringLiteral("toolRail"));
    m_inspector = pane(this, windowColour, kInspectorWidth, QStringLiteral("inspector"));
    row->addWidget(m_library);
    row->addWidget(m_libraryDivider);
    row->addWidget(m_stage, 1);
    row->addWidget(divider(this));
    row->addWidget(m_toolRail);
    row->addWidget(divider(this));
    row->addWidget(m_inspector);

    m_output = new ScreenshotOutput(*model, model->preferences(), this);
    m_output->closeWindow = [this] { window()->close(); };
    m_commands = new ScreenshotCommands(*model, *m_output, *QGuiApplication::clipboard(), this);

    // The model's alerts stand over this view's window.
    model->setWindow(this);
    connect(model, &ScreenshotEditorModel::showsLibraryChanged, this, &ScreenshotEditorView::follow);
    follow();
}

QWidget* ScreenshotEditorView::libraryPane() const
{
    return m_library;
}

void ScreenshotEditorView::follow()
{
    const bool library = m_model->showsLibrary();
    if (!library)
        m_library->forgetViewState();
    m_library->setVisible(library);
    m_libraryDivider->setVisible(library);
    setMinimumSize(library ? kMinimumWidthWithLibrary : kMinimumWidth, kMinimumHeight);
}

} // namespace tavrin
