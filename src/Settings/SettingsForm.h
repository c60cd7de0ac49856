#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace tavrin {

// The grouped form the settings panes share: sections stacked top-down, each an optional header, a card holding
// its rows and an optional footer in the caption size and the secondary colour. Main thread.
class SettingsForm : public QWidget {
    Q_OBJECT

public:
    explicit SettingsForm(QWidget* parent = nullptr);

    // Adds a section; rows go into the returned layout of its card. The footer label is kept so a pane may
    // change its text.
    QVBoxLayout* addSection(const QString& header = {}, const QString& footer = {}, QLabel** footerLabel = nullptr);
    // A row: text at the left, control at the right.
    static QWidget* row(const QString& text, QWidget* control);
    // A label in the caption size and the secondary colour (or the colour given), wrapping.
    static QLabel* caption(const QString& text, QWidget* parent = nullptr);
    // Calls refresh whenever Tavrin becomes the active application again while view shows: what the desktop
    // decides may have changed meanwhile.
    static void refreshOnReturn(QWidget* view, const std::function<void()>& refresh);
    // Ends the form: what is left of the height stays empty below the sections.
    void finish();

private:
    QVBoxLayout* m_layout;
};

} // namespace tavrin
