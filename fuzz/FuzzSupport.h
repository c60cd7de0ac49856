#pragma once

// What the fuzz targets share: the process set-up (LLVMFuzzerInitialize, defined once in FuzzSupport.cpp), a
// private scratch folder for the readers that take a file path, and the way a target reports a broken promise.
//
// The set-up drops Qt's and FFmpeg's messages (the inputs are garbage by design, and printing costs more than
// reading) and runs a QGuiApplication on the offscreen platform, so that Qt's image plugins load as in the
// program. No X server or GPU is needed.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace tavrin::fuzz {

// A path in the process's private scratch folder (removed when the process exits normally).
QString scratchPath(const QString& name);

// scratchPath(name), made as a folder when missing.
QString scratchFolder(const QString& name);

// Replaces the file of that name in the scratch folder (a relative path, whose folders exist) with exactly
// these bytes and returns its path. A failure to write stops the process: it is the machine's fault, not the
// input's.
QString writeScratchFile(const QString& name, const std::uint8_t* data, std::size_t size);

// A promise of the code under test does not hold for this input: prints why and aborts, so that libFuzzer
// keeps the input as a crash.
[[noreturn]] void fail(const QString& why);

} // namespace tavrin::fuzz
