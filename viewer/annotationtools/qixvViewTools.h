#pragma once
// The view's tool factory: the tools of the ids this build provides (drawing,
// pan, counter), for qixvToolManager's constructor. Ids without a tool here are
// left to qixvIdleTool.
#include "viewer/annotationtools/qixvToolManager.h"

#include <cstdint>
#include <memory>

class qixSettingsManager;

// The settings the tools read and write (borrowed; may be null: every
// setting then reads as its default and writes are dropped).
std::unique_ptr<qixvTool> qixvMakeViewTool(qixvToolManager& manager, std::int32_t id, qixSettingsManager* settings);

// The factory bound to the settings, for qixvToolManager(factory).
qixvToolManager::ToolFactory qixvViewToolFactory(qixSettingsManager* settings);
