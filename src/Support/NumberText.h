#pragma once

#include <QString>

namespace tavrin {

// Texts of numbers for messages and reports.
class NumberText {
public:
    // The shortest decimal that reads back to the same double, with ".0" on whole numbers: 3 -> "3.0",
    // 2.9 -> "2.9", 1e-7 -> "1e-07", infinities "inf"/"-inf", not-a-number "nan".
    static QString shortest(double value);
};

} // namespace tavrin
