#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QToolButton;

namespace tavrin {

class OneShotTimer;

// The application's two ways of working, each with its own window.
enum class WorkspaceMode { recordings, screenshots };

// The two-segment control in the title bar of every recordings editor and of the screenshots window:
// "Recordings" (Ctrl+1) and "Screenshots" (Ctrl+2), the shown one on a faint capsule, optionally led by the
// library button and a hairline. Choosing the other mode (a click or its shortcut, anywhere in the window) slides
// the highlight over on a spring (kSlideResponse, kSlideDamping), asks perform(mode) kSwitchDelay later and lets go of the highlight kClearDelay after that;
// while a switch is under way further choices are ignored. Choosing the window's own mode does nothing.
// Main thread; makeTimer makes the two delays' timers (OneShotTimer::make when empty).
class ModeSwitch : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kSwitchDelay{144};
    static constexpr std::chrono::milliseconds kClearDelay{300};
    static constexpr double kSlideResponse = 0.18; // seconds
    static constexpr double kSlideDamping = 0.85;

    ModeSwitch(WorkspaceMode current, bool library, std::function<void(WorkspaceMode)> perform,
        QWidget* parent = nullptr, std::function<std::unique_ptr<OneShotTimer>()> makeTimer = {});
    ~ModeSwitch() override;

    WorkspaceMode current() const { return m_current; }
    // The mode being switched to, while a switch is under way.
    std::optional<WorkspaceMode> highlighted() const { return m_highlighted; }
    WorkspaceMode shownMode() const { return m_highlighted.value_or(m_current); }
    // A click or the shortcut of that mode's segment.
    void select(WorkspaceMode mode);

    QAbstractButton* segment(WorkspaceMode mode) const;
    // None when made without the library button.
    QToolButton* libraryButton() const { return m_library; }
    // Whether the window shows its library (the button's look and tooltip); clicks report libraryToggled.
    void setLibraryShown(bool shown);
    bool libraryShown() const { return m_libraryShown; }
    // Where the highlight capsule lies now: behind the shown mode's segment, or on its way there.
    QRectF highlightRect() const;

signals:
    void libraryToggled(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    WorkspaceMode m_current;
    std::function<void(WorkspaceMode)> m_perform;
    std::optional<WorkspaceMode> m_highlighted;
    QToolButton* m_library = nullptr;
    bool m_libraryShown = false;
    QAbstractButton* m_segments[2];
    std::unique_ptr<OneShotTimer> m_switchTimer;
    std::unique_ptr<OneShotTimer> m_clearTimer;
    QVariantAnimation* m_slide;
    QRectF m_slideFrom; // where the highlight was when the slide began
};

} // namespace tavrin
