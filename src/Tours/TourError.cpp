/*
 * Passes both texts on to Error by move, adding nothing.
 */
#include "Tours/TourError.h"

namespace tavrin {

TourError::TourError(QString message, QString detail)
    : Error(std::move(message), std::move(detail))
{
}

} // namespace tavrin
