/*
 * Builds the picker's widgets once and from then on sets them from the model. A click, a typed
 * letter or Return goes to GifPickerModel; the model emits changed, and refresh() reads its values
 * and sets visibility, texts and colours. Being shown refreshes, starts the model when a key is
 * set and lets the grid look at its cells; being hidden drops a failed insertion's sentence. A
 * file takes a longer path: the panel answers in a callback, the model tries the file, and a
 * refusal goes on to the host as fileRefused.
 */
#include "GifSearch/GifPicker.h"

#include "Controls/Look.h"
#include "GifSearch/GifGrid.h"
#include "GifSearch/ProgressSpinner.h"
#include "GifSearch/UnavailableView.h"
#include "Shell/PanelFolders.h"
#include "Shell/PopupQuestions.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "Shell/SharedPreferencesFile.h"
#include "Support/PlainText.h"

#include <QButtonGroup>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// The colour is taken from the current palette once, when the label is made. refresh() colours the
// footer again on each change; the "Powered by" label keeps this one.
QLabel* captionLabel(const QString& text, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // the footer may carry a failure's sentence
    label->setFont(lookFont(11, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::current().secondaryText);
    label->setPalette(palette);
    return label;
}

// One segment of the kind control: the two sit side by side as one rounded capsule.
QToolButton* segment(const QString& title, bool first, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setCheckable(true);
    // Auto-exclusive buttons exclude one another among the children of one parent, so both
    // segments need the same parent: with different ones, both could be checked at once.
    button->setAutoExclusive(true);
    button->setFont(lookFont(12));
    const Palette palette = Palette::current();
    // The right segment has no left border, so a single line, the left segment's right border,
    // divides the two.
    const QString corners = first ? QStringLiteral("border-top-left-radius: 6px; border-bottom-left-radius: 6px;")
                                  : QStringLiteral("border-top-right-radius: 6px; border-bottom-right-radius: 6px;"
                                                   "border-left: none;");
    button->setStyleSheet(
        QStringLiteral("QToolButton { padding: 3px 12px; border: 1px solid %1; %2 }"
                       "QToolButton:checked { background: %3; color: %4; }")
            .arg(palette.separator.name(QColor::HexArgb), corners, palette.accent.name(), QStringLiteral("white")));
    return button;
}

} // namespace

// The client is declared before the model in the class and so exists when the model takes its
// pointer. connection is passed on without a move because its settingsFile is read further down
// for the set-up note.
GifPicker::GifPicker(GifServiceConnection connection, std::function<void(const ImportedImage&)> insert,
    std::vector<GifResult> initialResults, QWidget* parent)
    : QWidget(parent)
    , m_client(new GifSearch(connection, this))
    , m_model(new GifPickerModel(m_client, std::move(insert), std::move(initialResults), this))
{
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(
        Metrics::looseSpacing, Metrics::looseSpacing, Metrics::looseSpacing, Metrics::looseSpacing);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    m_gifs = segment(gifKindTitle(GifKind::gifs), true, this);
    m_stickers = segment(gifKindTitle(GifKind::stickers), false, this);
    // Checked before the toggled signals are connected, so this does not reach the model, which
    // starts with GIFs by itself.
    m_gifs->setChecked(true);
    m_gifs->setAccessibleName(QStringLiteral("Kind: GIFs"));
    m_stickers->setAccessibleName(QStringLiteral("Kind: Stickers"));
    header->addWidget(m_gifs);
    header->addWidget(m_stickers);
    header->addStretch();
    m_fromFile = new QPushButton(QStringLiteral("From File\u2026"), this);
    m_fromFile->setFont(lookFont(12));
    header->addWidget(m_fromFile);
    column->addLayout(header);

    m_searchArea = new QWidget(this);
    auto* search = new QVBoxLayout(m_searchArea);
    search->setContentsMargins(0, 0, 0, 0);
    search->setSpacing(12);
    m_search = new QLineEdit(m_searchArea);
    m_search->setClearButtonEnabled(true);
    search->addWidget(m_search);

    auto* results = new QWidget(m_searchArea);
    results->setFixedHeight(kResultsHeight);
    // The scroll area, the state view and the spinner share one cell and overlap, those made later
    // above the earlier. refresh() shows or hides the last two; the scroll area stays beneath
    // them.
    auto* stack = new QGridLayout(results);
    stack->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(results);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went could change the viewport's width, and the grid's columns and
    // height follow from that width.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid = new GifGrid(m_model, m_client);
    m_scroll->setWidget(m_grid);
    m_scroll->viewport()->setAutoFillBackground(false);
    // setWidget() turns the grid's background filling on, so this has to come after it.
    m_grid->setAutoFillBackground(false);
    stack->addWidget(m_scroll, 0, 0);
    m_state = new UnavailableView(results);
    stack->addWidget(m_state, 0, 0);
    m_loading = new ProgressSpinner(32, results);
    stack->addWidget(m_loading, 0, 0, Qt::AlignCenter);
    search->addWidget(results);

    column->addWidget(m_searchArea);

    m_notSetUp = new UnavailableView(this);
    m_notSetUp->setFixedHeight(kNotSetUpHeight);
    // The settings file by its path, the home folder written "~", so the user can find it; an automation's own file
    // by the name of the user's, which it stands in for.
    QString settingsFile = QDir::toNativeSeparators(SharedPreferencesFile::usersName(connection.settingsFile));
    // The separator at the end keeps a longer folder name from matching: with the home folder
    // /home/ann, /home/ann/.config/x becomes ~/.config/x, while /home/anna/x stays whole. The cut
    // takes the separator away too, so it is put back after the "~".
    const QString home = QDir::toNativeSeparators(QDir::homePath()) + QDir::separator();
    if (settingsFile.startsWith(home))
        settingsFile = QStringLiteral("~") + QDir::separator() + settingsFile.mid(home.size());
    m_notSetUp->present(QStringLiteral("key.slash"), QStringLiteral("GIF search isn\u2019t set up"),
        QStringLiteral("No KLIPY key is set. Put one in %1 or under KlipyAPIKey in %2 \u2014 or add a GIF from a "
                       "file.")
            .arg(QLatin1String(GifSearch::kKeyVariable), settingsFile));
    column->addWidget(m_notSetUp);

    // Below either: a file refused from "From File…" is told here also when search is not set up.
    m_footerRow = new QWidget(this);
    auto* footer = new QHBoxLayout(m_footerRow);
    footer->setContentsMargins(0, 0, 0, 0);
    m_footer = captionLabel(QString(), QFont::Normal, m_footerRow);
    m_footer->setWordWrap(true);
    footer->addWidget(m_footer, 1);
    m_poweredBy = captionLabel(QStringLiteral("Powered by KLIPY"), QFont::DemiBold, m_footerRow);
    footer->addWidget(m_poweredBy, 0, Qt::AlignTop);
    column->addWidget(m_footerRow);

    // A switch toggles both buttons, one off and one on. Only the one going on tells the model, so
    // a switch is one setKind().
    connect(m_gifs, &QToolButton::toggled, this, [this](bool on) {
        if (on)
            m_model->setKind(GifKind::gifs);
    });
    connect(m_stickers, &QToolButton::toggled, this, [this](bool on) {
        if (on)
            m_model->setKind(GifKind::stickers);
    });
    connect(m_fromFile, &QPushButton::clicked, this, &GifPicker::chooseFile);
    connect(m_search, &QLineEdit::textChanged, m_model, &GifPickerModel::setQuery);
    connect(m_search, &QLineEdit::returnPressed, m_model, &GifPickerModel::submit);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, m_grid, &GifGrid::refreshVisibility);
    connect(m_model, &GifPickerModel::changed, this, &GifPicker::refresh);
    // Sets the first state before the picker is shown. This makes no request; showEvent() starts
    // the model.
    refresh();
}

GifServiceConnection GifPicker::applicationConnection()
{
    // The file the preferences checked at the start (a file of the process's own when the user's was refused).
    return GifServiceConnection { Preferences::shared().fileName(), std::nullopt };
}

QToolButton* GifPicker::kindButton(GifKind kind) const
{
    return kind == GifKind::gifs ? m_gifs : m_stickers;
}

// isVisible() needs the whole picker to be visible, so this is false while the picker is hidden,
// even if the model is loading.
bool GifPicker::showsLoading() const
{
    return m_loading->isVisible();
}

QString GifPicker::footerText() const
{
    return m_footer->text();
}

// The key is looked up again here, so one added while the picker was closed counts at the next
// opening. The grid comes last because start() may fill the list at once from the prepared
// results.
void GifPicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
    if (m_model->isConfigured())
        m_model->start();
    m_grid->refreshVisibility();
}

// The file panel closes the popup before it answers, so a refusal is set after this has run and is
// still there when the host shows the picker again.
void GifPicker::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_model->forgetInsertionFailure();
}

void GifPicker::refresh()
{
    const bool configured = m_model->isConfigured();
    m_searchArea->setVisible(configured);
    m_notSetUp->setVisible(!configured);
    m_poweredBy->setVisible(configured);
    m_footerRow->setVisible(configured || m_model->insertionFailure());

    // Checking a button may emit toggled and so call setKind(), which returns at once because the
    // kind is already the model's. Without that check the two would call each other.
    kindButton(m_model->kind())->setChecked(true);
    m_search->setPlaceholderText(m_model->placeholder());
    // A refused file's name in it reads on one line, its line breaks as spaces.
    m_footer->setText(PlainText::oneLine(m_model->footerText()));
    // A failure's sentence may take two lines: the picker's fixed width tells where it breaks, and so its height.
    const int besideFooter = configured ? m_poweredBy->sizeHint().width() + m_footerRow->layout()->spacing() : 0;
    // For instance, with margins of 16, a "Powered by" label 110 wide and a spacing of 6, the text
    // breaks at 420 - 32 - 116 = 272; without a key it has the full 388.
    m_footer->setMinimumHeight(m_footer->heightForWidth(kWidth - 2 * Metrics::looseSpacing - besideFooter));
    QPalette footer = m_footer->palette();
    // Set for both cases on each refresh, so the red goes again once the failure is cleared.
    footer.setColor(
        QPalette::WindowText, m_model->insertionFailure() ? Palette::current().red : Palette::current().secondaryText);
    m_footer->setPalette(footer);

    const GifPickerModel::Overlay overlay = m_model->overlay();
    // The spinner and the state view follow one overlay value, so a refresh does not leave both
    // showing.
    m_loading->setVisible(overlay == GifPickerModel::Overlay::loading);
    switch (overlay) {
    case GifPickerModel::Overlay::failed:
        // overlay() gives failed only when error() holds a sentence, so the empty fallback is not
        // reached.
        m_state->present(
            QStringLiteral("wifi.exclamationmark"), m_model->failureTitle(), m_model->error().value_or(QString()));
        break;
    case GifPickerModel::Overlay::noResults:
        // This state needs a query that is not blank, so the quotes are not left empty.
        m_state->present(QStringLiteral("magnifyingglass"),
            QStringLiteral("No Results for \u201c%1\u201d").arg(m_model->query().trimmed()),
            QStringLiteral("Check the spelling or try a new search."));
        break;
    default:
        m_state->hide();
        break;
    }
}

void GifPicker::chooseFile()
{
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Choose a GIF");
    panel.message = QStringLiteral("Choose a GIF. Animated PNG and WebP work too.");
    panel.folder = PanelFolders::downloads();
    panel.filters = { QStringLiteral("Animated images (*.gif *.png *.webp)") };
    Prompter::current().chooseFiles(
        questionWindow(this), panel, [self = QPointer(this)](std::optional<QStringList> paths) {
            if (!self || !paths || paths->isEmpty())
                return;
            self->m_model->chooseFile(paths->first());
            // Checked a second time because the model's chooseFile() runs the host's insert
            // callback, which might delete the picker.
            if (self && self->m_model->insertionFailure())
                emit self->fileRefused();
        });
}

} // namespace tavrin
