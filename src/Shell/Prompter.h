#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace tavrin {

// Every modal question the windows ask (alerts, name prompts, file panels) goes through the one prompter in
// force. The production prompter shows the dialog modal to parent (or the window in front) and returns at once; the
// answer arrives later on the main thread, exactly once. Tests install a prompter of their own that answers as the
// test says, so no code path a test reaches runs a dialog's exec().
class Prompter {
public:
    enum class Severity { information, warning, critical };

    struct Alert {
        QString title; // the dialog's title
        QString text; // the question or the failure's sentence
        QString detail; // a second, smaller paragraph; may be empty
        QStringList buttons; // left to right as read; the first is the default; empty: one "OK"
        Severity severity = Severity::information;
        bool operator==(const Alert&) const = default;
    };

    struct FilePanel {
        QString title; // the window's title: a word or two ("Save As")
        QString message; // a sentence above the files saying what the panel is for; may be empty
        QString folder; // where the panel opens; empty: PanelFolders::downloads()
        QStringList filters; // "Projects (*.tavrin)"; empty: every file
        bool chooseFolders = false; // bundles (folders) are picked, not files inside them
        bool multiple = false; // with chooseFolders: several folders at once
        bool save = false; // a save panel: the answer may name a file that does not exist yet
        // Files are chosen, and a "*.tavrin" bundle folder counts as one file: choosing it (Open or Save, a
        // double click, or its name typed) returns it instead of entering it. A save panel leaves the question
        // whether to replace it to the caller.
        bool bundlesAsItems = false;
        bool operator==(const FilePanel&) const = default;
    };

    // The answer of a save panel: the file named, and the type chosen, as its index in FilePanel::filters (0 when
    // the panel has none).
    struct SaveChoice {
        QString path;
        int filter = 0;
        bool operator==(const SaveChoice&) const = default;
    };

    struct TextPrompt {
        QString title;
        QString label;
        QString initial;
        QString accept; // the accepting button's title; empty: "OK"
        bool operator==(const TextPrompt&) const = default;
    };

    virtual ~Prompter() = default;

    // answer: the index of the button chosen; -1 when the dialog was closed without one (Esc). Escape and closing
    // the dialog choose a button titled "Cancel" where there is one. An alert too tall for the screen scrolls its
    // words, its buttons in view.
    virtual void alert(QWidget* parent, const Alert& alert, std::function<void(int)> answer) = 0;
    // answer: the absolute paths chosen, or nothing when cancelled.
    virtual void chooseFiles(
        QWidget* parent, const FilePanel& panel, std::function<void(std::optional<QStringList>)> answer)
        = 0;
    // A save panel (panel.save is taken as set) that answers the type chosen as well: the path then ends in a
    // suffix of that type (nameForFilter). This default asks chooseFiles and answers the first type whose
    // patterns take the name's suffix (0 when none does), for prompters that offer no choice of type.
    virtual void saveFile(
        QWidget* parent, const FilePanel& panel, std::function<void(std::optional<SaveChoice>)> answer);
    // answer: the text entered, or nothing when cancelled.
    virtual void askText(QWidget* parent, const TextPrompt& prompt, std::function<void(std::optional<QString>)> answer)
        = 0;

    // The prompter in force: the window prompter unless one was installed. install(nullptr) restores it; an
    // installed prompter must outlive its installation.
    static Prompter& current();
    static void install(Prompter* prompter);

    // The name made to fit the type filters[chosen] ("JPEG (*.jpg *.jpeg)"), so that a file's name says what it
    // holds: kept when its suffix is one of that type's (any case); the suffix replaced by the type's first when
    // it is one of another type's ("shot.png" as JPEG: "shot.jpg"); the type's first suffix added otherwise
    // ("shot", "shot.v2": "shot.jpg", "shot.v2.jpg"). Unchanged for a type without a suffix pattern.
    static QString nameForFilter(const QString& name, const QStringList& filters, int chosen);
};

// The production prompter: Qt's own dialogs (non-native file panels, so bundle folders can be chosen). Every question
// stands over a window: the one it concerns (parent), else the one in front. It keeps that window, and only it, from
// input and stays above it until it is answered; then the keyboard goes back to that window. Every other window of
// Tavrin's, the capture windows above all, stays usable meanwhile.
class WindowPrompter : public Prompter {
public:
    // The window in front when no window of Tavrin's is active (another program's is), for the questions asked over
    // no window: named by the application; none when unset, and such a question then stands alone.
    static void setWindowInFront(std::function<QWidget*()> front);

    void alert(QWidget* parent, const Alert& alert, std::function<void(int)> answer) override;
    void chooseFiles(
        QWidget* parent, const FilePanel& panel, std::function<void(std::optional<QStringList>)> answer) override;
    void saveFile(
        QWidget* parent, const FilePanel& panel, std::function<void(std::optional<SaveChoice>)> answer) override;
    void askText(
        QWidget* parent, const TextPrompt& prompt, std::function<void(std::optional<QString>)> answer) override;
};

} // namespace tavrin
