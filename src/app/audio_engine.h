#pragma once
// The audio engine's headers for Qt code. Qt's `slots` keyword is a macro, and the engine's
// records have members named `slots`: the macro is set aside while they are read.
#pragma push_macro("slots")
#undef slots
#include "audio/audio_devices.h"
#include "audio/audio_record.h"
#include "audio/mixer.h"
#include "audio/sample_load.h"
#include "audio/sample_state.h"
#include "audio/wav_export.h"
#pragma pop_macro("slots")
