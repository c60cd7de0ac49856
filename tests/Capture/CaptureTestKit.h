#pragma once

// What the capture tests share: movies read back, tones played and measured, a private sound server, a
// private X server and the lines logged.

#include "TestSupport/DecodedMedia.h"
#include "TestSupport/LogRecorder.h"
#include "TestSupport/Printers.h"
#include "TestSupport/PrivateSoundServer.h"
#include "TestSupport/Tones.h"
