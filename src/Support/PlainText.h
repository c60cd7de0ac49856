#pragma once

#include <QString>

namespace tavrin {

// Text from outside (the names of files, folders, windows and devices, search results, the system's words, stored
// values) shown as the words it is. Qt reads a label's, an alert's or a tool tip's text as markup when it looks
// like some (a tag in its first line, "&lt;"), which lets a name set the font, load a picture from any path (a named
// pipe blocks the program for good) or hide itself; and it takes an "&" in a menu item's or button's title for the
// mark of its shortcut letter. Labels and alerts are told Qt::PlainText; tool tips and titles go through here.
namespace PlainText {

// A tool tip that shows text as it stands, its spaces and line breaks kept: escaped and made rich text, so that Qt
// takes it one way whatever the words. Empty text stays empty (no tool tip).
QString toolTip(const QString& text);

// A menu item's or button's title that shows text as it stands: each "&" doubled, and a tab (which starts a menu
// item's shortcut column) made a space.
QString title(const QString& text);

// A window's title that shows text as it stands, on one line (oneLine): each "[*]" (Qt's place for the mark of
// unsaved changes) doubled.
QString windowTitle(const QString& text);

// Text kept as typed, shown where one line is drawn (a title, a banner, a card, a notice, a reason, a log line): each
// line break, tab or other break between lines a space, so that the words read whole on that line rather than
// stacked over each other or cut after the first.
QString oneLine(const QString& text);

} // namespace PlainText

} // namespace tavrin
