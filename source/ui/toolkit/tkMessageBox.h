#pragma once
// Message boxes: a small modal window centred on the display with the text
// and an "Ok" button that closes it. The text is shown as it stands (never
// read as a format), wrapped into lines no wider than half the display (or
// 200 pixels on a narrower one). Opening one writes `ui: message "<text>"`
// to the window log, the text unwrapped.

#include "core/types.h"

class qelTkWindow;

// The kinds callers pass: 2 is an information box.
enum class qelTkMessageBoxKind : int32 { ERROR = 0, WARNING = 1, INFO = 2 };

// Null without a driver or memory.
qelTkWindow* qelTkTextMessage(qelTkMessageBoxKind kind, const char* text);
