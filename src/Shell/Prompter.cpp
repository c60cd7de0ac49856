#include "Shell/Prompter.h"

#include "Shell/PanelFolders.h"
#include "Shell/QuestionPlacement.h"
#include "Support/FileNames.h"
#include "Support/PlainText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QChildEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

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

std::function<QWidget*()>& windowInFront()
{
    static std::function<QWidget*()> front;
    return front;
}

// The window a question stands over: the one it concerns, else the one in front (the active window, a question
// already up among them, else the one the application names). Never a panel or an overlay that goes by itself (a
// tool window, one the window manager does not keep): the question would go with it, or stand beneath it.
QWidget* over(QWidget* parent)
{
    if (parent)
        return parent;
    if (QWidget* active = QApplication::activeWindow(); active
        && (active->windowType() == Qt::Window || active->windowType() == Qt::Dialog)
        && !active->windowFlags().testFlag(Qt::X11BypassWindowManagerHint))
        return active;
    return windowInFront() ? windowInFront()() : nullptr;
}

// Gives the keyboard back to the window a question was asked over, or to the nearest window it stands over in turn
// that is still shown (a file panel that closes with its question's answer hands on to its own window): the window
// manager would give it to whichever window it picks, another program's as well.
void handBack(QWidget* parent)
{
    QWidget* window = parent ? parent->window() : nullptr;
    while (window && !window->isVisible())
        window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (window)
        window->activateWindow();
}

// A dialog of its own for each question, over parent and deleted once answered. Window-modal over the window it
// concerns: that window, and only it, takes no key or click while the question waits (Qt hands its activations to the
// question, and the window manager keeps the question above it, whatever is clicked or raised). Every other window
// stays usable, above all the capture bar, the pickers, the recording pill and the tray, which never wait for a
// question. A question over no window at all stands alone and keeps nothing waiting. It steps aside with its window
// and comes back with it, and stands clear of the panels kept above every window.
// The answer (a slot taking the dialog's result) comes once the keyboard is handed back, so that a window it opens
// takes the keyboard from there.
template <typename Answer> void present(QDialog* dialog, QWidget* parent, Answer answer)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [parent = QPointer(parent)] { handBack(parent); });
    QObject::connect(dialog, &QDialog::finished, dialog, std::move(answer));
    followItsWindow(dialog);
    dialog->show();
    keepClearOfPanels(dialog);
}

bool isBundle(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && info.suffix() == QLatin1String("tavrin");
}

// Qt's file panel asks some questions of its own through QMessageBox's static functions (whether to delete an item,
// that a typed name was not found), leaving their text format to Qt's guess, so that a file's name could read as
// markup: a picture read from any path (a named pipe would hold the main thread for good) or a huge font. Each label
// of a message box over a file panel is told to show plain text as it joins the box, before it holds any words.
class PlainPanelQuestions : public QObject {
public:
    // Watches the application's events while panel lives (it is the panel's child, and an event filter goes with
    // its object), so that no event passes through it once no panel shows.
    explicit PlainPanelQuestions(QObject* panel)
        : QObject(panel)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ChildAdded)
            return false;
        auto* box = qobject_cast<QMessageBox*>(watched);
        auto* label = qobject_cast<QLabel*>(static_cast<QChildEvent*>(event)->child());
        QWidget* over = box ? box->parentWidget() : nullptr;
        if (label && over && qobject_cast<QFileDialog*>(over->window()))
            label->setTextFormat(Qt::PlainText);
        return false;
    }
};

// Qt's file panel, as every file question shows it. The name in the field is read whole: Qt reads a name holding
// '"' as a list of quoted names ('Say "hi"' as "hi"), so a save panel settles the name typed itself, and asks
// whether to replace an existing file through the prompter, in words shown as they stand. A name a save panel cannot
// take (in a folder that does not exist, a "/" read as a folder; longer than the file system takes, where Qt greys
// Save out) is answered with the reason under the field, in plain words; the panel stays open with the name as typed.
//
// With bundlesAsItems a "*.tavrin" bundle folder is one item: Open with bundles chosen returns them, and entering
// one (a double click) chooses it instead. Such a save panel answers an existing bundle or file named or picked as
// its target (the caller asks whether to replace it), a name typed becoming a bundle's name. With typedSave the name
// typed is made to fit the chosen type (Prompter::nameForFilter), so the question whether to replace a file is asked
// about the name written.
class PanelDialog : public QFileDialog {
public:
    PanelDialog(QWidget* parent, const QString& title, const QString& folder, bool bundles, bool typedSave)
        : QFileDialog(parent, title, folder)
        , m_bundles(bundles)
        , m_typedSave(typedSave)
    {
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::DontConfirmOverwrite);
    }

    // The files chosen: the one the panel settled itself, else those Qt's panel answers.
    QStringList chosen() const { return m_chosen ? *m_chosen : selectedFiles(); }
    // The index of the type chosen in nameFilters(); 0 without types.
    int chosenType() const { return std::max(int(nameFilters().indexOf(selectedNameFilter())), 0); }

    void accept() override
    {
        QLineEdit* field = nameField();
        const QString typed = field ? field->text() : QString();
        if (acceptMode() == AcceptSave && !typed.isEmpty()) {
            acceptSaved(typed);
            return;
        }
        // Several items picked in the view are the choice, whatever their names: Qt writes them into the field as
        // '"a" "b"', which a name holding '"' makes unreadable.
        if (acceptMode() == AcceptOpen && acceptPicked())
            return;
        if (acceptMode() == AcceptOpen && typed.contains(QLatin1Char('"'))) {
            if (acceptOpened(pathOf(typed)))
                return;
            // Qt would read the field as its list of quoted names, and say that the first of them was not found.
            if (!quotedNamesExist(typed)) {
                tellNotFound(typed);
                return;
            }
        }
        const QStringList picked = selectedFiles();
        if (m_bundles && !picked.isEmpty() && std::all_of(picked.begin(), picked.end(), [](const QString& path) {
                return isBundle(path) || QFileInfo(path).isFile();
            })) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

    // A bundle picked in the list of a save panel becomes the name in the field, as a picked file does.
    void pickedItem(const QString& path)
    {
        QLineEdit* field = nameField();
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
        QPushButton* save = saveButton();
        QLineEdit* field = nameField();
        if (save && field && !field->text().isEmpty() && isBundle(pathOf(field->text())))
            save->setText(QFileDialog::tr("&Save"));
    }

    void enteredBundle(const QString& folder)
    {
        if (!isBundle(folder))
            return;
        setDirectory(QFileInfo(folder).absolutePath());
        selectFile(folder);
        m_chosen = QStringList { folder };
        QDialog::accept();
    }

protected:
    // Qt greys Save out for a name longer than the file system takes, and Return or a click on Save then does
    // nothing: both say why.
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && explainGreyedSave())
            return;
        QFileDialog::keyPressEvent(event);
    }

    // A greyed-out button swallows its clicks (Qt keeps them from what lies behind), so the panel watches its Save.
    void showEvent(QShowEvent* event) override
    {
        QFileDialog::showEvent(event);
        if (QPushButton* save = saveButton())
            save->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && watched == saveButton()) {
            const auto* click = static_cast<QMouseEvent*>(event);
            if (click->button() == Qt::LeftButton && saveButton()->rect().contains(click->position().toPoint())
                && explainGreyedSave())
                return true;
        }
        return QFileDialog::eventFilter(watched, event);
    }

private:
    // With Save greyed out for the name typed, its reason under the field; false when Save is not greyed or Qt
    // greys it for a reason this panel does not give.
    bool explainGreyedSave()
    {
        QPushButton* save = saveButton();
        QLineEdit* field = nameField();
        if (acceptMode() != AcceptSave || !save || save->isEnabled() || !field || field->text().isEmpty())
            return false;
        const QString reason = refusal(field->text(), target(field->text()).second);
        if (reason.isEmpty())
            return false;
        explain(reason);
        return true;
    }

    QLineEdit* nameField() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

    QPushButton* saveButton() const
    {
        auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        return buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
    }

    // A name typed as one name, in the panel's folder unless it is a path of its own ("~" is the home).
    QString pathOf(QString typed) const
    {
        if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
            typed = QDir::homePath() + typed.mid(1);
        return QDir::cleanPath(directory().absoluteFilePath(typed));
    }

    // What a save panel makes of the name typed: the name for the field (fitted to the chosen type) and the path
    // it names, with the suffix a name without one gets (a bundle's where bundles are items).
    std::pair<QString, QString> target(const QString& typed) const
    {
        QString name = typed;
        if (m_typedSave && !QFileInfo(pathOf(typed)).isDir())
            name = Prompter::nameForFilter(typed, nameFilters(), chosenType());
        QString path = pathOf(name);
        if (QFileInfo(path).isDir())
            return { name, path };
        const QString fileName = QFileInfo(path).fileName();
        if (m_bundles) {
            if (!fileName.endsWith(QLatin1String(".tavrin")))
                path += QLatin1String(".tavrin");
        } else if (const QString suffix = defaultSuffix(); !suffix.isEmpty() && !fileName.contains(QLatin1Char('.'))) {
            path += QLatin1Char('.') + suffix;
        }
        return { name, path };
    }

    // Why the file at path, named typed, cannot be made; empty when it can.
    QString refusal(const QString& typed, const QString& path) const
    {
        const QFileInfo info(path);
        const QFileInfo folder(info.absolutePath());
        if (!folder.isDir()) {
            // The folder as the name typed gives it: what stands before its last "/".
            const qsizetype slash = typed.lastIndexOf(QLatin1Char('/'));
            const QString named = slash > 0 ? typed.left(slash) : folder.filePath();
            const QString shown = PlainText::oneLine(named);
            QString reason = folder.exists() ? QStringLiteral("\u201c%1\u201d is not a folder.").arg(shown)
                : slash > 0 && !QDir::isAbsolutePath(named) && !named.startsWith(QLatin1Char('~'))
                ? QStringLiteral("There is no folder \u201c%1\u201d in \u201c%2\u201d.")
                      .arg(shown, PlainText::oneLine(directory().dirName()))
                : QStringLiteral("There is no folder \u201c%1\u201d.").arg(shown);
            if (slash >= 0)
                reason += QStringLiteral(" A name can\u2019t contain \u201c/\u201d: it separates folders.");
            return reason;
        }
        const qsizetype bytes = info.fileName().toUtf8().size();
        if (bytes > FileNames::maximumBytes)
            return QStringLiteral("The name is too long: a file\u2019s name can take at most %1 bytes, and this one "
                                  "would take %2.")
                .arg(QString::number(FileNames::maximumBytes), QString::number(bytes));
        return {};
    }

    // The reason a name cannot be used, under the panel's rows in plain words, until the name is changed. The panel
    // grows to hold it and comes back to its height once it goes.
    void explain(const QString& reason)
    {
        if (!m_reason) {
            auto* grid = qobject_cast<QGridLayout*>(layout());
            if (!grid)
                return;
            m_reason = new QLabel(this);
            m_reason->setObjectName(QStringLiteral("panelReason"));
            m_reason->setTextFormat(Qt::PlainText);
            m_reason->setWordWrap(true);
            // A name without spaces to break at is cut at the panel's edge rather than widening it past the screen.
            QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            policy.setHeightForWidth(true);
            m_reason->setSizePolicy(policy);
            grid->addWidget(m_reason, grid->rowCount(), 0, 1, grid->columnCount());
            if (QLineEdit* field = nameField())
                connect(field, &QLineEdit::textEdited, this, [this] { hideReason(); });
        }
        if (m_reason->isHidden())
            m_heightWithoutReason = height();
        m_reason->setText(reason);
        m_reason->show();
    }

    void hideReason()
    {
        if (!m_reason || m_reason->isHidden())
            return;
        m_reason->hide();
        // The layout lowers the panel's least height at once; the panel keeps the height the reason gave it.
        layout()->activate();
        resize(width(), std::max(m_heightWithoutReason, minimumHeight()));
    }

    void acceptSaved(const QString& typed)
    {
        const std::pair<QString, QString> made = target(typed);
        const QString& name = made.first;
        const QString path = made.second;
        const QFileInfo info(path);
        if (info.isDir() && !(m_bundles && isBundle(path))) {
            setDirectory(path);
            nameField()->clear();
            return;
        }
        if (const QString reason = refusal(typed, path); !reason.isEmpty()) {
            explain(reason);
            return;
        }
        hideReason();
        if (name != typed)
            nameField()->setText(name);
        if (m_bundles || !(info.exists() || info.isSymLink())) {
            settle(path);
            return;
        }
        const Prompter::Alert question { windowTitle(),
            QStringLiteral("\u201c%1\u201d already exists. Do you want to replace it?")
                .arg(PlainText::oneLine(info.fileName())),
            QString(), { QStringLiteral("Replace"), QStringLiteral("Cancel") }, Prompter::Severity::warning };
        Prompter::current().alert(this, question, [self = QPointer(this), path](int button) {
            if (self && button == 0)
                self->settle(path);
        });
    }

    // Opens the file or bundle the field names read whole; enters a folder it names. False when it names nothing,
    // so that Qt reads the field as its list of quoted names.
    bool acceptOpened(const QString& path)
    {
        const QFileInfo info(path);
        if (!info.exists())
            return false;
        const bool item = fileMode() == Directory ? info.isDir() : info.isFile() || (m_bundles && isBundle(path));
        if (item) {
            settle(path);
        } else if (info.isDir()) {
            setDirectory(path);
            nameField()->clear();
        }
        return true;
    }

    // Settles the items picked in the view when there are several and each is one the panel chooses (a folder in a
    // panel of folders; a file, or a bundle where bundles are items, in a panel of files); with a plain folder among
    // them Qt enters it, as it does. False when fewer than two are picked.
    bool acceptPicked()
    {
        QStringList picked;
        // Only the rows of the folder shown: Qt's panel may keep the folder it opened in selected, a row of its parent.
        if (QAbstractItemView* view = shownView(); view && view->selectionModel())
            for (const QModelIndex& row : view->selectionModel()->selectedRows())
                if (row.parent() == view->rootIndex())
                    picked << QDir::cleanPath(row.data(QFileSystemModel::FilePathRole).toString());
        if (picked.size() < 2)
            return false;
        const bool folders = fileMode() == Directory;
        for (const QString& path : picked) {
            const QFileInfo info(path);
            if (folders ? !info.isDir() : !(info.isFile() || (m_bundles && isBundle(path)))) {
                QFileDialog::accept(); // Qt reads the picked rows, not the field
                return true;
            }
        }
        m_chosen = picked;
        QDialog::accept();
        return true;
    }

    // The view the panel shows its items in: the list, or the details.
    QAbstractItemView* shownView() const
    {
        for (QAbstractItemView* view :
            findChildren<QAbstractItemView*>(QRegularExpression(QStringLiteral("^(listView|treeView)$"))))
            if (view->isVisible())
                return view;
        return nullptr;
    }

    // Whether each name Qt reads in the field ("a" "b": every second piece between quotes) is there.
    bool quotedNamesExist(const QString& typed) const
    {
        const QStringList pieces = typed.split(QLatin1Char('"'));
        bool any = false;
        for (qsizetype i = 1; i < pieces.size(); i += 2) {
            if (pieces[i].isEmpty())
                continue;
            if (!QFileInfo::exists(pathOf(pieces[i])))
                return false;
            any = true;
        }
        return any;
    }

    // Qt's answer to a name that is not there, naming the whole name typed.
    void tellNotFound(const QString& typed)
    {
        const QString text = fileMode() == Directory
            ? QFileDialog::tr("%1\nDirectory not found.\nPlease verify the correct directory name was given.")
            : QFileDialog::tr("%1\nFile not found.\nPlease verify the correct file name was given.");
        Prompter::current().alert(this,
            { windowTitle(), text.arg(PlainText::oneLine(typed)), QString(), {}, Prompter::Severity::warning },
            [](int) {});
    }

    void settle(const QString& path)
    {
        m_chosen = QStringList { path };
        QDialog::accept();
    }

    const bool m_bundles;
    const bool m_typedSave;
    std::optional<QStringList> m_chosen;
    QLabel* m_reason = nullptr;
    int m_heightWithoutReason = 0;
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

void WindowPrompter::setWindowInFront(std::function<QWidget*()> front)
{
    windowInFront() = std::move(front);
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
        QMessageBox::showEvent(event); // Qt sizes the box to its words and places it here, on every show
        // Shown again (it stepped aside with its window), Qt would size the box to the scrolled column's narrow
        // minimum: it keeps the size it was fitted to.
        if (m_words)
            setFixedSize(m_fitted);
        else
            scrollWords();
    }

    void changeEvent(QEvent* event) override
    {
        QMessageBox::changeEvent(event); // a new font or style sizes the box to its words again
        if (m_words)
            setFixedSize(m_fitted);
    }

    // Qt sizes the box to its layout's least size again on every layout request (a palette or font that changes
    // while it shows, the scrolled column settling): the narrow minimum of the scrolled words, once they scroll. The
    // box keeps the size it was fitted to.
    bool event(QEvent* event) override
    {
        const bool handled = QMessageBox::event(event);
        if (m_words && event->type() == QEvent::LayoutRequest && size() != m_fitted)
            setFixedSize(m_fitted);
        return handled;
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
    parent = over(parent);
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
    present(box, parent, [box, made, answer] { answer(int(made.indexOf(box->clickedButton()))); });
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

// The panel's message as a line of words above Qt's rows, which move one row down.
void addMessage(QFileDialog* dialog, const QString& message)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    if (!grid)
        return;
    struct Placed {
        QLayoutItem* item;
        int row, column, rows, columns;
    };
    std::vector<Placed> placed;
    while (grid->count() > 0) {
        Placed one {};
        grid->getItemPosition(0, &one.row, &one.column, &one.rows, &one.columns);
        one.item = grid->takeAt(0);
        placed.push_back(one);
    }
    const int columns = grid->columnCount();
    for (const Placed& one : placed)
        grid->addItem(one.item, one.row + 1, one.column, one.rows, one.columns);
    auto* label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("panelMessage"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(message);
    grid->addWidget(label, 0, 0, 1, columns);
}

// The dialog for panel, set up but not shown; typedSave makes the chosen type set the name's suffix.
PanelDialog* fileDialog(QWidget* parent, const Prompter::FilePanel& panel, bool typedSave)
{
    // Without a folder, or in one that does not exist (the Downloads folder of a fresh home), Qt would open in the
    // working directory, which means nothing to the user: the panel opens in the Downloads folder then, else the
    // home, a save panel keeping the name it suggests.
    QString folder = panel.folder.isEmpty() ? PanelFolders::downloads() : panel.folder;
    if (const QFileInfo given(folder); !given.exists() && !given.dir().exists())
        folder = panel.save ? QDir(PanelFolders::downloads()).filePath(given.fileName()) : PanelFolders::downloads();
    auto* dialog = new PanelDialog(parent, panel.title, folder, panel.bundlesAsItems, typedSave);
    new PlainPanelQuestions(dialog);
    if (panel.bundlesAsItems) {
        QObject::connect(dialog, &QFileDialog::directoryEntered, dialog,
            [dialog](const QString& folder) { dialog->enteredBundle(folder); });
        if (panel.save) {
            QObject::connect(dialog, &QFileDialog::currentChanged, dialog, [dialog](const QString& path) {
                dialog->pickedItem(path);
                dialog->labelSave();
            });
            if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                QObject::connect(field, &QLineEdit::textChanged, dialog, [dialog] { dialog->labelSave(); });
        }
    }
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
    if (!panel.message.isEmpty())
        addMessage(dialog, panel.message);
    return dialog;
}

} // namespace

void WindowPrompter::chooseFiles(
    QWidget* parent, const FilePanel& panel, std::function<void(std::optional<QStringList>)> answer)
{
    parent = over(parent);
    PanelDialog* dialog = fileDialog(parent, panel, false);
    present(dialog, parent, [dialog, answer](int result) {
        const QStringList chosen = dialog->chosen();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            answer(chosen);
        else
            answer(std::nullopt);
    });
}

void WindowPrompter::saveFile(
    QWidget* parent, const FilePanel& panel, std::function<void(std::optional<SaveChoice>)> answer)
{
    parent = over(parent);
    FilePanel asked = panel;
    asked.save = true;
    PanelDialog* dialog = fileDialog(parent, asked, true);
    present(dialog, parent, [dialog, answer](int result) {
        const QStringList chosen = dialog->chosen();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            answer(SaveChoice { chosen.first(), dialog->chosenType() });
        else
            answer(std::nullopt);
    });
}

void WindowPrompter::askText(
    QWidget* parent, const TextPrompt& prompt, std::function<void(std::optional<QString>)> answer)
{
    parent = over(parent);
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
    present(dialog, parent, [dialog, answer](int result) {
        answer(result == QDialog::Accepted ? std::optional(dialog->textValue()) : std::nullopt);
    });
}

} // namespace tavrin
