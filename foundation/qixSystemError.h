#pragma once
// Texts of system error numbers, for the messages of failed file and
// folder operations.
#include "foundation/qixString.h"

// The text of a system error number (strerror), or "%s Error %d" with
// "System" (or the module's name) and the number when the system has no
// text for it. Modules have no message tables on Linux: a non-empty module
// name always gives the second form.
qixString GetErrorText(int code, const qixString& module = qixString());
// GetErrorText of the calling thread's errno.
qixString GetLastErrorText(const qixString& module = qixString());
qixWideString GetErrorTextW(int code, const qixWideString& module = qixWideString());
qixWideString GetLastErrorTextW(const qixWideString& module = qixWideString());
