/*
 * Shows which folder a preference leads to and lets the user change it. The row keeps no copy of
 * the preference: it reads it through chosen(), writes it through choose(), and must call
 * refresh() after a write to bring the label and the default button up to date. The label keeps
 * the whole path and cuts it afresh for the width it has when painted.
 */
#include "Settings/FolderRow.h"

#include "Controls/Look.h"
#include "Shell/Prompter.h"
#include "Support/PlainText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace tavrin {

HeadElidedLabel::HeadElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    // Ignoring the width hint lets a long path take the room the layout leaves instead of widening
    // the row.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText); // a folder's path, as it stands
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void HeadElidedLabel::setFullText(const QString& text)
{
    m_fullText = text;
    setText(text); // for the size hint and accessibility; painting elides
    setToolTip(PlainText::toolTip(text));
    update();
}

QString HeadElidedLabel::shownText() const
{
    return fontMetrics().elidedText(m_fullText, Qt::ElideLeft, contentsRect().width());
}

QSize HeadElidedLabel::minimumSizeHint() const
{
    // The width is measured from a short sample tail, so it does not grow with the path; the
    // height stays QLabel's own.
    return { fontMetrics().horizontalAdvance(QStringLiteral("…/Tavrin")), QLabel::minimumSizeHint().height() };
}

void HeadElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // Draws the text itself, since QLabel would paint the full text set above and cut off its end.
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

FolderRow::FolderRow(const QString& label, Folder folder, QWidget* parent)
    : QWidget(parent)
    , m_folder(std::move(folder))
    , m_path(new HeadElidedLabel(this))
    , m_change(new QPushButton(QStringLiteral("Change…"), this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Metrics::spacing);
    layout->addWidget(new QLabel(label, this));
    m_path->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette secondary = m_path->palette();
    secondary.setColor(QPalette::WindowText, Palette::current().secondaryText);
    m_path->setPalette(secondary);
    layout->addWidget(m_path, 1);
    if (m_folder.offersDefault) {
        m_useDefault = new QPushButton(QStringLiteral("Use Downloads"), this);
        layout->addWidget(m_useDefault);
        connect(m_useDefault, &QPushButton::clicked, this, [this] {
            // Storing no value puts defaultFolder back in effect, and the refresh then hides this
            // button.
            m_folder.choose(std::nullopt);
            refresh();
        });
    }
    layout->addWidget(m_change);
    connect(m_change, &QPushButton::clicked, this, &FolderRow::chooseFolder);
    refresh();
}

QString FolderRow::folderInEffect() const
{
    return m_folder.chosen().value_or(m_folder.defaultFolder);
}

void FolderRow::refresh()
{
    m_path->setFullText(folderInEffect());
    // The button exists only when the folder offers a default, hence the null check.
    if (m_useDefault)
        m_useDefault->setVisible(m_folder.chosen().has_value());
}

void FolderRow::chooseFolder()
{
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Choose Folder");
    panel.message = m_folder.message;
    panel.folder = folderInEffect();
    panel.chooseFolders = true;
    // The panel may answer after the row is destroyed; the QPointer is null by then and the answer
    // is dropped.
    const QPointer<FolderRow> self(this);
    Prompter::current().chooseFiles(window(), panel, [self](const std::optional<QStringList>& paths) {
        if (!self || !paths)
            return;
        // No list means the panel was cancelled and returned above. An empty list clears the
        // preference, and of several paths the first is stored.
        self->m_folder.choose(paths->isEmpty() ? std::nullopt : std::optional<QString>(paths->first()));
        self->refresh();
    });
}

} // namespace tavrin
