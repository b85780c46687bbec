#pragma once
// qixFilename and the file-system queries on it are the foundation's
// (foundation/qixFilename.h); the special folders and the program's module
// beside them (foundation/qixSpecialFolders.h).
#include "foundation/qixFilename.h"
