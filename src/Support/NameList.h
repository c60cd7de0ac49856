#pragma once

#include <QString>
#include <QStringList>

namespace tavrin {

// Names for a sentence that stays a few lines long however many there are: each in curly quotes, the first few
// of them and a count of the rest. "“a.txt”", "“a.txt” and “b.txt”", "“a.txt”, “b.txt” and “c.txt”",
// "“a.txt”, “b.txt”, “c.txt” and 997 more". A count stands for two or more: one left over is named, since its name
// takes no more room than "and 1 more" ("“a.txt”, “b.txt”, “c.txt” and “d.txt”"). Every alert that names files it
// was handed goes through here.
struct NameList {
    static constexpr int kShown = 3;

    // How many of count things are named when at most `shown` are before a count of the rest: all of them when
    // no more than one would be left for the count.
    static qsizetype named(qsizetype count, int shown = kShown);
    // names: plain names, not quoted; named(names.size(), shown) of them are named.
    static QString of(const QStringList& names, int shown = kShown);
    // The file names of paths, as of() names them.
    static QString ofFiles(const QStringList& paths, int shown = kShown);
};

} // namespace tavrin
