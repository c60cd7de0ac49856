#pragma once

class QDialog;
class QWidget;

namespace tavrin {

// Where a question (an alert, a file panel, a sheet) stands while it waits. A question keeps only the window it
// concerns waiting: it is window-modal over that window, which the window manager keeps beneath it.

// The question steps aside with its window and comes back with it: when the window is hidden by the program (the
// editors step aside for a capture), the question is hidden too, unanswered, and shown again over the window once it
// is back, at the size it had. A window minimized by the user takes its question along through the window manager.
void followItsWindow(QDialog* question);

// Moves a question that the panels kept above every window (the capture bar, the quick-export panel) would cover to
// where they do not: above them where there is room on its screen, else below them. Its size stays.
void keepClearOfPanels(QWidget* question);

// The same for every question waiting, once such a panel has shown or moved.
void keepQuestionsClearOfPanels();

} // namespace tavrin
