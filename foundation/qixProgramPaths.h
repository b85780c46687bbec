#pragma once
// Where the program is and what it is: the module that holds this code, the
// files beside it, the values of its version block, and the temporary folder
// of the process. The other well-known folders: files/qixFileSystem.h.
#include "foundation/qixFilename.h"
#include "foundation/qixString.h"
#include "foundation/qixVersion.h"
#include "foundation/qixVersionBlock.h"

// The canonical full path of the program or shared library that holds this
// code.
qixFilename GetModuleFilename();
// The module's folder joined with name.
qixFilename GetProgramFile(const qixString& name);

// $TMPDIR when it holds an absolute path, else /tmp.
qixFilename GetTemporaryFolder();

// The string value of key in the version block of the module, or the
// default when the module has none or the value is missing or empty. Only
// the running program's module (GetModuleFilename(), or an empty name) has a
// version block: foundation/qixVersionBlock.h.
qixString GetVersionString(const qixFilename& module, const qixString& key,
                           const qixString& defaultValue);
// "ProductVersion" of the module, default 0.0.0.1. Throws qixException code
// 9 or 17 when the value does not read as a version.
qixVersion GetProductVersion(const qixFilename& module);
