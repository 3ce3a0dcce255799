// Decoding of the text the engine sends in a WM_COPYDATA payload.
#pragma once

#include "host/OBSApi.h"

// The payload's bytes as one text, in the ANSI code page when `ansi` is set
// and in UTF-16 otherwise. Reads no further than cbData bytes (a null lpData
// is an empty payload) and stops at the first zero byte or zero character.
// UTF-16 text is then cut to (cbData - 1) / 2 characters, worked out in
// signed 32-bit arithmetic, when that is above 0: a payload sent without its
// terminator loses its last character, as the engine expects.
// Returns false, with `text` left as it was, when the host allocator has no
// storage for the conversion.
bool DecodeInboundPayload(const COPYDATASTRUCT& payload, bool ansi, String& text);

// The character count a UTF-16 payload of `cbData` bytes is cut to; 0 or
// less means no cut.
int InboundCutLength(DWORD cbData);
