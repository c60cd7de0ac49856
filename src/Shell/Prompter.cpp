#include "Shell/Prompter.h"

#include "Shell/PanelFolders.h"
#include "Support/FileNames.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

namespace {

// The suffixes a type filter takes, in its order: "png" for "PNG (*.png)"; "jpg", "jpeg" for "JPEG (*.jpg *.jpeg)".
QStringList filterSuffixes(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    QStringList suffixes;
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(filter); it.hasNext();)
        suffixes << it.next().captured(1);
    return suffixes;
}

Prompter*& installed()
{
    static Prompter* prompter = nullptr;
    return prompter;
}

// A dialog of its own for each question: window-modal over a parent, application-modal without one, deleted
// once answered.
void present(QDialog* dialog, QWidget* parent)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
}

bool isBundle(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && info.suffix() == QLatin1String("tavrin");
}

// A file panel on which a project bundle is one item: Open with bundles chosen returns them, and entering one
// (a double click) chooses it instead. A save panel answers an existing bundle named or picked as its target (the
// caller asks whether to replace it), and a name too long for the file system, which Qt would pass over without a
// word, so that the caller says why it cannot be used.
class BundleFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty() && std::all_of(chosen.begin(), chosen.end(), [](const QString& path) {
                return isBundle(path) || QFileInfo(path).isFile();
            })) {
            QDialog::accept();
            return;
        }
        if (acceptMode() == AcceptSave && chosen.size() == 1
            && QFileInfo(chosen.first()).fileName().toUtf8().size() > FileNames::maximumBytes) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

    // A bundle picked in the list of a save panel becomes the name in the field, as a picked file does.
    void pickedItem(const QString& path)
    {
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (field && !field->hasFocus() && isBundle(path))
            field->setText(QFileInfo(path).fileName());
    }

    // A save panel's button says Save for a bundle named, where Qt offers to Open it as a folder. Qt labels the
    // button again on the changes that follow a pick (selection, current item, the name's text), so the label is
    // set once those are through.
    void labelSave()
    {
        QTimer::singleShot(0, this, [this] { labelSaveNow(); });
    }

    void labelSaveNow()
    {
        const QStringList chosen = selectedFiles();
        auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
        if (save && chosen.size() == 1 && isBundle(chosen.first()))
            save->setText(QFileDialog::tr("&Save"));
    }

    void enteredBundle(const QString& folder)
    {
        if (!isBundle(folder))
            return;
        setDirectory(QFileInfo(folder).absolutePath());
        selectFile(folder);
        QDialog::accept();
    }
};

} // namespace

Prompter& Prompter::current()
{
    static WindowPrompter windows;
    return installed() ? *installed() : windows;
}

void Prompter::install(Prompter* prompter)
{
    installed() = prompter;
}

QString Prompter::nameForFilter(const QString& name, const QStringList& filters, int chosen)
{
    const QStringList wanted = chosen >= 0 && chosen < filters.size() ? filterSuffixes(filters[chosen]) : QStringList();
    if (wanted.isEmpty() || name.isEmpty())
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot that starts the file's name (".png", "folder/.png") begins no suffix.
    const bool hasSuffix = dot > name.lastIndexOf(QLatin1Char('/')) + 1 && dot + 1 < name.size();
    if (hasSuffix) {
        const QString suffix = name.mid(dot + 1);
        if (wanted.contains(suffix, Qt::CaseInsensitive))
            return name;
        for (qsizetype other = 0; other < filters.size(); ++other)
            if (other != chosen && filterSuffixes(filters[other]).contains(suffix, Qt::CaseInsensitive))
                return name.left(dot + 1) + wanted.first();
    }
    return name + (name.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + wanted.first();
}

void Prompter::saveFile(QWidget* parent, const FilePanel& panel, std::function<void(std::optional<SaveChoice>)> answer)
{
    FilePanel asked = panel;
    asked.save = true;
    chooseFiles(parent, asked, [filters = panel.filters, answer](std::optional<QStringList> paths) {
        if (!paths || paths->isEmpty()) {
            answer(std::nullopt);
            return;
        }
        const QString path = paths->first();
        const QString suffix = QFileInfo(path).suffix();
        int type = 0;
        for (qsizetype i = 0; i < filters.size(); ++i) {
            if (!suffix.isEmpty() && filterSuffixes(filters[i]).contains(suffix, Qt::CaseInsensitive)) {
                type = int(i);
                break;
            }
        }
        answer(SaveChoice { nameForFilter(path, filters, type), type });
    });
}

namespace {

// A message box that stays on the screen whatever its words: Qt sizes a box to hold all of its text, so a name
// with a hundred line breaks makes it taller than the screen, its buttons out of reach. Taller than two thirds of
// the screen, the words scroll in a column of that height instead, and the buttons stay below them.
class AlertBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event); // Qt sizes the box to its words and places it here
        if (!m_words)
            scrollWords();
    }

    void changeEvent(QEvent* event) override
    {
        QMessageBox::changeEvent(event); // a new font or style sizes the box to its words again
        if (m_words)
            setFixedSize(m_fitted);
    }

private:
    void scrollWords()
    {
        const QRect screen = this->screen()->availableGeometry();
        const int most = screen.height() * 2 / 3;
        auto* grid = qobject_cast<QGridLayout*>(layout());
        auto* text = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (height() <= most || !grid || !text)
            return;
        auto* detail = findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        int row, column, rows, columns;
        grid->getItemPosition(grid->indexOf(text), &row, &column, &rows, &columns);

        auto* words = new QWidget;
        auto* stack = new QVBoxLayout(words);
        stack->setContentsMargins(0, 0, 0, 0);
        for (QLabel* label : { text, detail }) {
            if (!label || label->text().isEmpty())
                continue;
            grid->removeWidget(label);
            QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
            policy.setHeightForWidth(label->wordWrap());
            label->setSizePolicy(policy);
            stack->addWidget(label);
        }
        stack->addStretch();
        m_words = new QScrollArea(this);
        m_words->setFrameShape(QFrame::NoFrame);
        m_words->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_words->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_words->setWidgetResizable(true);
        m_words->setWidget(words);
        m_words->viewport()->setAutoFillBackground(false);
        words->setAutoFillBackground(false);
        grid->addWidget(m_words, row, column, detail ? 2 : 1, columns);

        m_fitted = QSize(width() + m_words->verticalScrollBar()->sizeHint().width(), most);
        setFixedSize(m_fitted);
        // Qt placed the box at its full height: centred again, over its window or the screen.
        QRect placed(QPoint(), m_fitted);
        placed.moveCenter(parentWidget() ? parentWidget()->window()->frameGeometry().center() : screen.center());
        placed.moveTop(std::clamp(placed.top(), screen.top(), screen.bottom() - m_fitted.height()));
        placed.moveLeft(
            std::clamp(placed.left(), screen.left(), std::max(screen.left(), screen.right() - m_fitted.width())));
        move(placed.topLeft());
    }

    QScrollArea* m_words = nullptr;
    QSize m_fitted;
};

} // namespace

void WindowPrompter::alert(QWidget* parent, const Alert& alert, std::function<void(int)> answer)
{
    static constexpr QMessageBox::Icon icons[]
        = { QMessageBox::Information, QMessageBox::Warning, QMessageBox::Critical };
    auto* box = new AlertBox(icons[int(alert.severity)], alert.title, QString(), QMessageBox::NoButton, parent);
    // An alert's words are often a name or the system's sentence: shown as they stand, never read as markup (a
    // file's name could set a huge font or make the layout read a picture from any path).
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.text);
    if (!alert.detail.isEmpty()) {
        // Qt makes the second paragraph's label with the first text it is given: a plain word first, so that the
        // label is told before it ever holds the words.
        box->setInformativeText(QStringLiteral("-"));
        if (auto* detail = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            detail->setTextFormat(Qt::PlainText);
        box->setInformativeText(alert.detail);
    }
    const QStringList buttons = alert.buttons.isEmpty() ? QStringList { QStringLiteral("OK") } : alert.buttons;
    QList<QAbstractButton*> made;
    for (const QString& title : buttons)
        made.append(box->addButton(title, made.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    box->setDefaultButton(qobject_cast<QPushButton*>(made.first()));
    // Qt gives Escape to a lone rejecting button only; among several none takes it, and the box cannot be closed.
    // Escape and closing the window answer Cancel wherever the alert offers it.
    const qsizetype cancel = buttons.indexOf(QStringLiteral("Cancel"));
    if (cancel >= 0)
        box->setEscapeButton(made[cancel]);
    QObject::connect(
        box, &QMessageBox::finished, box, [box, made, answer] { answer(int(made.indexOf(box->clickedButton()))); });
    present(box, parent);
}

namespace {

// In a save dialog the chosen type sets the suffix a name typed without one gets (Qt itself changes the suffix of
// the name in the field when another type is chosen).
void followTypeFilter(QFileDialog* dialog)
{
    dialog->setDefaultSuffix(filterSuffixes(dialog->selectedNameFilter()).value(0));
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
        [dialog](const QString& filter) { dialog->setDefaultSuffix(filterSuffixes(filter).value(0)); });
}

int chosenFilter(const QFileDialog* dialog)
{
    return std::max(int(dialog->nameFilters().indexOf(dialog->selectedNameFilter())), 0);
}

// A save dialog whose chosen type is what gets written: accepting first makes the name typed fit that type
// (Prompter::nameForFilter), so the question whether to replace a file is asked about the name written.
class TypedSaveDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
        const QString typed = field ? field->text() : QString();
        if (!typed.isEmpty() && !QFileInfo(directory().filePath(typed)).isDir()) {
            const QString fitted = Prompter::nameForFilter(typed, nameFilters(), chosenFilter(this));
            if (fitted != typed) {
                // A file picked in the list would be answered instead of the name typed (both views share the
                // list's selection); setting the name selects its file again where there is one.
                if (list && list->selectionModel())
                    list->selectionModel()->clearSelection();
                field->setText(fitted);
            }
        }
        QFileDialog::accept();
    }
};

// The dialog for panel, set up but not shown; typedSave makes a TypedSaveDialog.
QFileDialog* fileDialog(QWidget* parent, const Prompter::FilePanel& panel, bool typedSave)
{
    // Without a folder, or in one that does not exist (the Downloads folder of a fresh home), Qt would open in the
    // working directory, which means nothing to the user: the panel opens in the Downloads folder then, else the
    // home, a save panel keeping the name it suggests.
    QString folder = panel.folder.isEmpty() ? PanelFolders::downloads() : panel.folder;
    if (const QFileInfo given(folder); !given.exists() && !given.dir().exists())
        folder = panel.save ? QDir(PanelFolders::downloads()).filePath(given.fileName()) : PanelFolders::downloads();
    QFileDialog* dialog;
    if (typedSave) {
        dialog = new TypedSaveDialog(parent, panel.title, folder);
    } else if (panel.bundlesAsItems) {
        auto* bundles = new BundleFileDialog(parent, panel.title, folder);
        QObject::connect(bundles, &QFileDialog::directoryEntered, bundles,
            [bundles](const QString& folder) { bundles->enteredBundle(folder); });
        if (panel.save) {
            QObject::connect(bundles, &QFileDialog::currentChanged, bundles, [bundles](const QString& path) {
                bundles->pickedItem(path);
                bundles->labelSave();
            });
            if (auto* field = bundles->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                QObject::connect(field, &QLineEdit::textChanged, bundles, [bundles] { bundles->labelSave(); });
        }
        dialog = bundles;
    } else {
        dialog = new QFileDialog(parent, panel.title, folder);
    }
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(panel.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (panel.chooseFolders) {
        dialog->setFileMode(QFileDialog::Directory);
        // Qt's folder mode picks one folder; its views can hold several, which selectedFiles() then answers.
        if (panel.multiple)
            for (QAbstractItemView* view :
                dialog->findChildren<QAbstractItemView*>(QRegularExpression(QStringLiteral("^(listView|treeView)$"))))
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    else if (!panel.save)
        dialog->setFileMode(panel.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!panel.filters.isEmpty()) {
        dialog->setNameFilters(panel.filters);
        if (panel.save)
            followTypeFilter(dialog);
    }
    return dialog;
}

} // namespace

void WindowPrompter::chooseFiles(
    QWidget* parent, const FilePanel& panel, std::function<void(std::optional<QStringList>)> answer)
{
    QFileDialog* dialog = fileDialog(parent, panel, false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            answer(dialog->selectedFiles());
        else
            answer(std::nullopt);
    });
    present(dialog, parent);
}

void WindowPrompter::saveFile(
    QWidget* parent, const FilePanel& panel, std::function<void(std::optional<SaveChoice>)> answer)
{
    FilePanel asked = panel;
    asked.save = true;
    QFileDialog* dialog = fileDialog(parent, asked, true);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            answer(SaveChoice { dialog->selectedFiles().first(), chosenFilter(dialog) });
        else
            answer(std::nullopt);
    });
    present(dialog, parent);
}

void WindowPrompter::askText(
    QWidget* parent, const TextPrompt& prompt, std::function<void(std::optional<QString>)> answer)
{
    auto* dialog = new QInputDialog(parent);
    dialog->setWindowTitle(prompt.title);
    // The label may name what is renamed: its words as they stand, the label told before it holds them.
    dialog->setLabelText(QString());
    if (auto* label = dialog->findChild<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        // A reason given above the field may be longer than the field is wide.
        label->setWordWrap(true);
    }
    dialog->setLabelText(prompt.label);
    dialog->setTextValue(prompt.initial);
    if (!prompt.accept.isEmpty())
        dialog->setOkButtonText(prompt.accept);
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    // One line of 280 × 24 points for the text.
    if (auto* field = dialog->findChild<QLineEdit*>())
        field->setFixedSize(280, 24);
    QObject::connect(dialog, &QInputDialog::finished, dialog, [dialog, answer](int result) {
        answer(result == QDialog::Accepted ? std::optional(dialog->textValue()) : std::nullopt);
    });
    present(dialog, parent);
}

} // namespace tavrin
