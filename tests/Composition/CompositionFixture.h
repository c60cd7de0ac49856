#pragma once

#include "Platform/Media/SyntheticMovie.h"
#include "TestSupport/IndexedMovies.h"
#include "Project/RecordingProject.h"
#include "TestSupport/ProjectBundles.h"

#include <QImage>
#include <QString>

#include <memory>

namespace tavrin::comptest {

using test::indexFrame;
using test::indexOf;
using test::MovieRecipe;
using test::writeMovie;
using test::device;
using test::indexShown;
using test::pictureShown;

// A project over a 64 × 48 capture at 30 fps (TestSupport/ProjectBundles.h).
using test::makeProject;

// The message of what `run` throws, or "(no error)".
template <class F>
QString failureOf(F&& run)
{
    try {
        run();
    } catch (const Error& error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace tavrin::comptest
