#pragma once

#include "Export/ExportProgress.h"

#include <ostream>

namespace tavrin {

// Failures show a progress value as (fraction, "stage").
inline void PrintTo(const ExportProgress& value, std::ostream* out)
{
    *out << '(' << value.fraction << ", \"" << value.stage.toStdString() << "\")";
}

} // namespace tavrin
