#pragma once

#include <QString>

namespace tavrin {

// Texts of numbers for messages and reports.
class NumberText {
public:
    // The shortest decimal that reads back to the same double, with ".0" on whole numbers: 3 -> "3.0",
    // 2.9 -> "2.9", 1e-7 -> "1e-07", infinities "inf"/"-inf", not-a-number "nan".
    static QString shortest(double value);
    // A clock of whole seconds (rounded, halves up): "01:05" below an hour, "1:00:05" from an hour on. Negative
    // and not-a-number values read as 0.
    static QString timecode(double seconds);
    // The "%g" form: at most six significant digits, no trailing zeros ("2", "0.25", "1.5").
    static QString compact(double value);
};

} // namespace tavrin
