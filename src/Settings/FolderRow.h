#pragma once

#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace tavrin {

// A label that shows one line of text cut at its head when it does not fit ("…/Videos/Tavrin"), so the end of
// a path stays visible; the whole text is its tool tip.
class HeadElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit HeadElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }
    // The text as shown at the label's width now.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_fullText;
};

// A settings row for a folder preference: the label, the path in effect (the chosen folder, or the default one,
// which is only shown: neither created nor stored), an optional "Use Downloads" button while a folder is
// chosen, and "Change…", which asks for a folder through the prompter in force (starting in the folder in
// effect) and stores the answer; cancelling changes nothing. Main thread.
class FolderRow : public QWidget {
    Q_OBJECT

public:
    struct Folder {
        std::function<std::optional<QString>()> chosen; // the preference
        std::function<void(const std::optional<QString>&)> choose; // stores the preference
        QString defaultFolder;
        bool offersDefault = false; // "Use Downloads" while a folder is chosen
        QString message; // the folder panel's sentence: what the folder is for
    };

    FolderRow(const QString& label, Folder folder, QWidget* parent = nullptr);

    // Reads the preference again (call when it changed).
    void refresh();
    void chooseFolder();

    const HeadElidedLabel* pathLabel() const { return m_path; }
    QPushButton* useDefaultButton() const { return m_useDefault; }
    QPushButton* changeButton() const { return m_change; }

private:
    QString folderInEffect() const;

    Folder m_folder;
    HeadElidedLabel* m_path;
    QPushButton* m_useDefault = nullptr;
    QPushButton* m_change;
};

} // namespace tavrin
