#pragma once

#include "Support/Error.h"

namespace tavrin {

// The error of the documentation tours and of the demo recording they share; message() is the tour's own
// sentence, printed as the tour's last line.
class TourError : public Error {
public:
    explicit TourError(QString message, QString detail = {});
};

} // namespace tavrin
