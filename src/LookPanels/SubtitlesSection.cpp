/*
 * Shows the captions controls for a project and passes the user's choices on. Each input, whether
 * a setter call or a signal of the generator or the preferences, ends in refresh, which recomputes
 * the View and writes it into widgets that the constructor made once. Choices go the other way: to
 * the generator, the preferences, the two actions or styleChanged, and they show when the changed
 * input returns through refresh. editorCaptionsSection closes that loop for the editor by feeding
 * the section from the document and writing its style back.
 */
#include "LookPanels/SubtitlesSection.h"

#include "LookPanels/AnchorGrid.h"
#include "LookPanels/BackdropPicker.h"
#include "LookPanels/ColorSwatches.h"
#include "LookPanels/InspectorRules.h"
#include "LookPanels/SectionNote.h"
#include "Controls/Icons.h"
#include "Controls/LabeledSlider.h"
#include "Controls/Look.h"
#include "Platform/Speech/SpeechTranscription.h"
#include "Project/ProjectDocument.h"
#include "Shell/Preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

namespace {

constexpr double kSmallestSize = 0.025;
constexpr double kLargestSize = 0.09;

void colour(QLabel* label, const QColor& color)
{
    // WindowText is the role a QLabel draws its text in; the rest of the palette is kept.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// A row of a title and a control pushed to the trailing edge.
QWidget* row(const QString& title, QWidget* control, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(title, widget));
    layout->addStretch();
    // The control may arrive without a parent, as the language box does; from here the row owns
    // it.
    control->setParent(widget);
    layout->addWidget(control);
    return widget;
}

} // namespace

QString SubtitlesSection::sourceName(SubtitleAudioSource source)
{
    return source == SubtitleAudioSource::microphone ? QStringLiteral("Microphone") : QStringLiteral("System audio");
}

SubtitlesSection::View SubtitlesSection::View::of(
    const SubtitleGenerator& generator, const RecordingProject& project, int subtitleCount)
{
    View view;
    const bool running = generator.isWorking();
    const bool canListen = !generator.listens(project).empty();
    // A first transcription has no captions yet (count 0), but the box is already on while it
    // runs.
    view.toggleOn = subtitleCount >= 1 || running;
    // With captions but no sound the switch still works, so that the captions can be removed.
    view.toggleEnabled = canListen || subtitleCount >= 1;
    view.showsChoices = canListen || subtitleCount >= 1;
    // Captions kept in a project without sound: the row would name a sound the project does not have.
    view.showsListen = canListen;
    view.showsNoSound = !canListen;
    view.languageEnabled = !generator.locales().empty() && !running;
    // The note needs a chosen language that is not installed, and a loaded language list; while
    // the list is empty it stays hidden.
    view.showsDownloadNote = !generator.localeID().isEmpty() && !generator.installedIDs().contains(generator.localeID())
        && !generator.locales().empty();
    // The listen row has three forms. With no audible captured channel it reads "Narration", with
    // one it names that channel, and only with two or more does it offer a picker. listenChoices
    // stays empty in the first two, which is how refresh knows to show the plain label.
    const std::vector<SubtitleAudioSource> audible = SubtitleGenerator::audibleSources(project);
    if (audible.empty()) {
        view.listenValue = QStringLiteral("Narration");
    } else if (audible.size() == 1) {
        view.listenValue = sourceName(audible.front());
    } else {
        view.listenChoices = audible;
        // When the generator names no capture source, the picker shows the microphone.
        view.listenValue = sourceName(generator.captureSource(project).value_or(SubtitleAudioSource::microphone));
        view.listenEnabled = !running;
    }
    // Hiding the block during a run also hides "Transcribe Again", so a second run cannot be
    // started from there.
    view.showsStyle = subtitleCount >= 1 && !running;
    view.countText = QString::number(subtitleCount)
        + (subtitleCount == 1 ? QStringLiteral(" subtitle") : QStringLiteral(" subtitles"));
    return view;
}

SubtitlesSection::SubtitlesSection(SubtitleGenerator& generator, Preferences& preferences, QWidget* parent)
    : QWidget(parent)
    , m_generator(generator)
    , m_preferences(preferences)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0); // the inspector's column gives the section its margins
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Subtitles"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);

    m_toggle = new QCheckBox(QStringLiteral("Show subtitles"), this);
    column->addWidget(m_toggle);

    m_choices = new QWidget(this);
    auto* choices = new QVBoxLayout(m_choices);
    choices->setContentsMargins(0, 0, 0, 0);
    // Made without a parent; row() below gives it one.
    m_language = new QComboBox;
    m_language->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_language->setMinimumContentsLength(20); // "English (United States)" whole in the inspector's column
    m_language->setAccessibleName(QStringLiteral("Language"));
    choices->addWidget(row(QStringLiteral("Language"), m_language, m_choices));
    m_downloadNote
        = sectionNote(QStringLiteral("This language's speech model downloads once, the first time."), m_choices);
    choices->addWidget(m_downloadNote);
    m_listenRow = new QWidget(m_choices);
    auto* listenRow = new QHBoxLayout(m_listenRow);
    listenRow->setContentsMargins(0, 0, 0, 0);
    listenRow->addWidget(new QLabel(QStringLiteral("Listen to"), m_listenRow));
    listenRow->addStretch();
    m_listenPicker = new QComboBox(m_listenRow);
    m_listenPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_listenPicker->setAccessibleName(QStringLiteral("Listen to"));
    m_listenValue = new QLabel(m_listenRow);
    m_listenValue->setTextFormat(Qt::PlainText); // a track's name, as it stands
    colour(m_listenValue, Palette::current().secondaryText);
    // The picker and the label share this place in the row, and refresh shows one of them at a
    // time.
    listenRow->addWidget(m_listenPicker);
    listenRow->addWidget(m_listenValue);
    choices->addWidget(m_listenRow);
    column->addWidget(m_choices);

    m_noSound = sectionNote(
        QStringLiteral("There is no sound here to transcribe. Record narration over it with Audio ▾ on the "
                       "timeline, or turn on the microphone or system audio in the recorder bar for the "
                       "next take."),
        this);
    column->addWidget(m_noSound);

    m_working = new QWidget(this);
    auto* working = new QVBoxLayout(m_working);
    working->setContentsMargins(0, 0, 0, 0);
    working->setSpacing(6);
    m_progress = new QProgressBar(m_working);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(6);
    working->addWidget(m_progress);
    auto* workingRow = new QHBoxLayout;
    m_workingMessage = sectionNote(QString(), m_working);
    // Kept to one line, so the row does not change height as the message changes.
    m_workingMessage->setWordWrap(false);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_working);
    workingRow->addWidget(m_workingMessage, 1);
    workingRow->addWidget(m_cancel);
    working->addLayout(workingRow);
    column->addWidget(m_working);

    m_finishedNote = sectionNote(QStringLiteral("Double-click a subtitle on the preview to fix a word."), this);
    column->addWidget(m_finishedNote);
    m_result = new QWidget(this);
    auto* result = new QHBoxLayout(m_result);
    result->setContentsMargins(0, 0, 0, 0);
    m_resultIcon = new QLabel(m_result);
    m_resultText = sectionNote(QString(), m_result);
    m_resultText->setTextFormat(Qt::PlainText); // the system's words, as they stand
    result->addWidget(m_resultIcon, 0, Qt::AlignTop);
    result->addWidget(m_resultText, 1);
    column->addWidget(m_result);

    m_styleBlock = new QWidget(this);
    auto* style = new QVBoxLayout(m_styleBlock);
    style->setContentsMargins(0, 0, 0, 0);
    m_swatches = new ColorSwatches(m_styleBlock);
    m_backdrop = new BackdropPicker(m_styleBlock);
    m_size = new LabeledSlider(QStringLiteral("Size"), kSmallestSize, kLargestSize, m_styleBlock);
    m_anchor = new AnchorGrid(m_styleBlock);
    style->addWidget(m_swatches);
    style->addWidget(m_backdrop);
    style->addWidget(m_size);
    auto* position = new QVBoxLayout;
    position->setSpacing(6);
    position->addWidget(sectionNote(QStringLiteral("Position"), m_styleBlock));
    position->addWidget(m_anchor, 0, Qt::AlignLeft);
    style->addLayout(position);
    auto* countRow = new QHBoxLayout;
    m_count = sectionNote(QString(), m_styleBlock);
    m_count->setWordWrap(false);
    m_again = new QPushButton(QStringLiteral("Transcribe Again"), m_styleBlock);
    m_again->setToolTip(QStringLiteral("Replace them with a fresh transcription in this language and from this track. "
                                       "Words you fixed by hand are lost."));
    countRow->addWidget(m_count, 1);
    countRow->addWidget(m_again);
    style->addLayout(countRow);
    column->addWidget(m_styleBlock);

    column->addWidget(sectionNote(QStringLiteral("Transcribed on this computer. Nothing is uploaded."), this));
    column->addStretch(1);

    // clicked comes from the user and not from setChecked, so refresh cannot set off the action.
    // The action is empty until setActions has been called.
    connect(m_toggle, &QCheckBox::clicked, this, [this] {
        if (m_toggleAction)
            m_toggleAction();
        refresh(); // the box shows what the inputs say, not the click
    });
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        // refresh fills the box in the order of locales(), so a row number is also an index into
        // that list. The bounds check covers a row that the list no longer has.
        if (index >= 0 && size_t(index) < m_generator.locales().size())
            m_generator.setLocaleID(m_generator.locales()[size_t(index)].id);
    });
    connect(m_listenPicker, &QComboBox::activated, this, [this](int index) {
        // The rows follow m_view.listenChoices, the view that the picker was last filled from.
        if (index >= 0 && size_t(index) < m_view.listenChoices.size())
            m_preferences.setSubtitleAudioSource(m_view.listenChoices[size_t(index)]);
        // Shows the source the generator reports for the project, which decides over the row just
        // picked.
        refresh();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_generator.cancel(); });
    connect(m_again, &QPushButton::clicked, this, [this] {
        if (m_regenerateAction)
            m_regenerateAction();
    });
    connect(m_swatches, &ColorSwatches::colorChosen, this, [this](const OrvelColor& color) {
        // Each of the four style handlers copies the whole style, changes one field and emits the
        // copy. m_style itself changes only in setStyle, so an owner that ignores the signal
        // leaves the section's style as it was.
        SubtitleStyle changed = m_style;
        changed.color = color;
        emit styleChanged(changed);
    });
    connect(m_backdrop, &BackdropPicker::backdropChosen, this, [this](const std::optional<OrvelColor>& backdrop) {
        SubtitleStyle changed = m_style;
        changed.backdrop = backdrop;
        emit styleChanged(changed);
    });
    connect(m_size, &LabeledSlider::valueChanged, this, [this](double size) {
        SubtitleStyle changed = m_style;
        changed.size = size;
        emit styleChanged(changed);
    });
    connect(m_anchor, &AnchorGrid::anchorChosen, this, [this](TextAnchor anchor) {
        SubtitleStyle changed = m_style;
        changed.anchor = anchor;
        emit styleChanged(changed);
    });
    // The braced list deduces a single pointer type, so a signal added here must have the same
    // signature as the others. refresh takes no arguments and reads the current values itself.
    for (const auto signal : { &SubtitleGenerator::stateChanged, &SubtitleGenerator::localeIDChanged,
             &SubtitleGenerator::localesChanged, &SubtitleGenerator::installedIDsChanged })
        connect(&m_generator, signal, this, &SubtitlesSection::refresh);
    connect(&m_preferences, &Preferences::subtitleAudioSourceChanged, this, &SubtitlesSection::refresh);
    // Must come after all the widgets are made: refresh uses nearly every one of them, and their
    // pointers have no value before the constructor sets them.
    refresh();
}

void SubtitlesSection::setProject(const RecordingProject& project)
{
    m_project = project;
    refresh();
}

void SubtitlesSection::setSubtitleCount(int count)
{
    // The count comes from the owner; it is not worked out from the project given to setProject,
    // so both must be set when captions come or go.
    m_subtitleCount = count;
    refresh();
}

void SubtitlesSection::setStyle(const SubtitleStyle& style)
{
    m_style = style;
    refresh();
}

void SubtitlesSection::setActions(std::function<void()> toggle, std::function<void()> regenerate)
{
    m_toggleAction = std::move(toggle);
    m_regenerateAction = std::move(regenerate);
}

QString SubtitlesSection::statusText() const
{
    // isHidden asks only about the widget's own flag, so the text is right even while the section
    // or its window is not on screen. The generator's state is one alternative at a time, so
    // refresh leaves at most one of the three showing.
    if (!m_working->isHidden())
        return m_workingMessage->text();
    if (!m_finishedNote->isHidden())
        return m_finishedNote->text();
    if (!m_result->isHidden())
        return m_resultText->text();
    return {};
}

void SubtitlesSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A failure therefore stays readable while the section is on screen and is gone when the user
    // comes back to it.
    m_generator.clearFailure();
    m_generator.load();
    // Runs whether or not the two calls above reported a change.
    refresh();
}

void SubtitlesSection::refresh()
{
    // Computed first, since the rest of the method reads it, and kept because the listen picker's
    // handler needs the same choices later.
    m_view = View::of(m_generator, m_project, m_subtitleCount);
    {
        // The blockers here and below keep a rebuild from looking like a change to whatever is
        // connected to these controls.
        const QSignalBlocker blocker(m_toggle);
        m_toggle->setChecked(m_view.toggleOn);
    }
    m_toggle->setEnabled(m_view.toggleEnabled);
    m_choices->setVisible(m_view.showsChoices);
    m_noSound->setVisible(m_view.showsNoSound);

    {
        const QSignalBlocker blocker(m_language);
        m_language->clear();
        // Stays -1, an empty selection, when the chosen language is not in the list.
        int current = -1;
        for (const SubtitleGenerator::Locale& locale : m_generator.locales()) {
            // Taken before addItem, so the count is the index of the row about to be added: 0 for
            // the first language.
            if (locale.id == m_generator.localeID())
                current = m_language->count();
            m_language->addItem(locale.name, locale.id);
        }
        m_language->setCurrentIndex(current);
    }
    m_language->setEnabled(m_view.languageEnabled);
    m_downloadNote->setVisible(m_view.showsDownloadNote);

    const bool picks = !m_view.listenChoices.empty();
    {
        const QSignalBlocker blocker(m_listenPicker);
        m_listenPicker->clear();
        for (const SubtitleAudioSource source : m_view.listenChoices)
            m_listenPicker->addItem(sourceName(source));
        // Finds the entry by its text, which works because the entries and listenValue both come
        // from sourceName. With choices microphone and system audio and the value "System audio",
        // row 1 is selected; with no entries nothing happens.
        m_listenPicker->setCurrentText(m_view.listenValue);
    }
    m_listenRow->setVisible(m_view.showsListen);
    m_listenPicker->setVisible(picks);
    m_listenPicker->setEnabled(m_view.listenEnabled);
    m_listenValue->setVisible(!picks);
    m_listenValue->setText(m_view.listenValue);

    const SubtitleGenerator::State& state = m_generator.state();
    // get_if gives null for an alternative the state does not hold, so at most one of these three
    // is set.
    const auto* working = std::get_if<SubtitleGenerator::Working>(&state);
    const auto* finished = std::get_if<SubtitleGenerator::Finished>(&state);
    const auto* failed = std::get_if<SubtitleGenerator::Failed>(&state);
    m_working->setVisible(working != nullptr);
    if (working) {
        m_workingMessage->setText(working->message);
        if (working->progress) {
            // The bar counts in thousandths: 0.4567 shows as 456, and values outside 0 to 1 are
            // held to the ends. The range is set again each time because a message without
            // progress turns it into 0 to 0.
            m_progress->setRange(0, 1000);
            m_progress->setValue(int(std::clamp(*working->progress, 0.0, 1.0) * 1000));
        } else {
            m_progress->setRange(0, 0); // indeterminate
        }
    }
    m_finishedNote->setVisible(finished && finished->count > 0);
    // A run that finished with 0 captions is reported here like a failure, but in the neutral
    // colour; the finished note speaks of fixing words, so it needs at least one caption.
    m_result->setVisible((finished && finished->count == 0) || failed);
    if (finished && finished->count == 0) {
        m_resultIcon->setPixmap(
            Icons::tinted(QStringLiteral("info.circle"), Palette::current().secondaryText, 14, devicePixelRatioF()));
        m_resultText->setText(QStringLiteral("No speech was found."));
        // Both branches set icon, text and colour, because the same labels may still hold the
        // other outcome from an earlier run.
        colour(m_resultText, Palette::current().secondaryText);
    } else if (failed) {
        m_resultIcon->setPixmap(Icons::tinted(
            QStringLiteral("exclamationmark.triangle.fill"), Palette::current().orange, 14, devicePixelRatioF()));
        m_resultText->setText(failed->message);
        colour(m_resultText, Palette::current().orange);
    }

    m_styleBlock->setVisible(m_view.showsStyle);
    // Set even while the block is hidden, so that it shows the current style as soon as it
    // appears.
    m_swatches->setColor(m_style.color);
    m_backdrop->setBackdrop(m_style.backdrop);
    m_size->setValue(m_style.size);
    m_anchor->setAnchor(m_style.anchor);
    m_count->setText(m_view.countText);
}

std::function<QWidget*(QWidget* parent)> editorCaptionsSection(
    ProjectDocument& document, Preferences& preferences, EditorCaptions captions)
{
    // The returned function holds references to the document and the preferences but its own copy
    // of the captions callbacks. The generator is asked for when the function is called, so one
    // that appears after the hook was made is still found.
    return [&document, &preferences, captions = std::move(captions)](QWidget* parent) -> QWidget* {
        SubtitleGenerator* generator = captions.generator ? captions.generator() : nullptr;
        if (!generator || SpeechTranscription::installedLocales().isEmpty())
            return nullptr;
        auto* section = new SubtitlesSection(*generator, preferences, parent);
        section->setActions(captions.toggle, captions.transcribe);
        const auto follow = [section, &document] {
            // Reads the project anew at each call. Each setter refreshes by itself, so the section
            // agrees with the project once the third has run.
            const RecordingProject& project = document.project();
            section->setProject(project);
            section->setSubtitleCount(InspectorRules::captionCount(project.edits.annotations));
            section->setStyle(project.render.subtitles);
        };
        // The signal only tells of later changes, so the first filling is done by hand.
        follow();
        // With the section as context the connection ends when it is destroyed, so follow does not
        // run with a dangling section pointer.
        QObject::connect(&document, &ProjectDocument::projectChanged, section, follow);
        QObject::connect(section, &SubtitlesSection::styleChanged, section, [&document](const SubtitleStyle& style) {
            // A copy of the current render settings with only the caption style replaced, so the
            // other settings keep the values they have at that moment.
            RenderSettings render = document.project().render;
            render.subtitles = style;
            document.setRender(render);
        });
        return section;
    };
}

} // namespace tavrin
