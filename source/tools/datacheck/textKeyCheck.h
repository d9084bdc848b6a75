#pragma once
// Text references ("$" and an identifier, or "$str_" and a number) must find
// an English string, or the screen shows the reference itself. Every quoted
// text of the package's text files and every string literal of the C++
// sources below the given folders (comments left out) that is a whole
// reference is looked up in the English strings the package holds; each one
// missing is a warning (which fails the check), naming file, line and key.

#include "framework/array.h"
#include "framework/kstring.h"

void DataCheck_CheckTextKeys(const qelArray<qelStr>& packageFiles, const qelArray<qelStr>& sourceFolders);
