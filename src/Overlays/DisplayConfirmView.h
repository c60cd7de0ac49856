#pragma once

#include "Overlays/SelectionStageView.h"

namespace tavrin {

// The display confirmation on one screen: the chosen screen is framed in red and holds the Start bar; every
// other screen is dimmed with "Click to record this display instead", and a click there moves the choice.
class DisplayConfirmView : public SelectionStageView {
public:
    DisplayConfirmView(SelectionAction action, uint32_t displayID);

    // The display chosen in this presentation (the same in every view).
    std::optional<uint32_t> selected;
    // A click on this screen while another is chosen.
    std::function<void(uint32_t)> onChoose;
    // Confirmation of the chosen display.
    std::function<void(uint32_t)> onStart;

    void startFromKeyboard() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool chosen() const { return selected == displayID(); }
};

} // namespace tavrin
