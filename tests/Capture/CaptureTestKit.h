#pragma once

// What the capture tests share: movies read back, tones played and measured, a private sound server and a
// private X server.

#include "TestSupport/DecodedMedia.h"
#include "TestSupport/Printers.h"
#include "TestSupport/PrivateSoundServer.h"
#include "TestSupport/Tones.h"
