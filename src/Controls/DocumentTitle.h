#pragma once

#include <QToolButton>

#include <functional>

namespace tavrin {

// The document's name with its menu: "Rename…", "Show in File Manager" and, when duplicate is given, "Duplicate".
// One line, the name in 16-point semibold then a small chevron in the secondary colour, cut in the middle when
// too long. Help "Rename, show in file manager or duplicate". The recordings editors and the screenshots window
// carry one in their title bars. It asks for the name's whole width (up to kMaxWidth) and takes less down to
// kMinNameWidth of name, cut in the middle, so that a narrow window keeps the bar's other items rather than the
// whole name.
class DocumentTitle : public QToolButton {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 420;
    static constexpr int kMinNameWidth = 96;

    DocumentTitle(std::function<void()> rename, std::function<void()> showInFileManager,
        std::function<void()> duplicate = {}, QWidget* parent = nullptr);

    void setName(const QString& name);
    const QString& name() const { return m_name; }
    // The name as the heading shows it: on one line, each line break a space.
    QString shownName() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont nameFont() const;

    QString m_name;
};

} // namespace tavrin
