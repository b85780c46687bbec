#pragma once
// The view root the program gives each of its windows (qixvView.cpp), for
// the program's start, which needs none of the root's parts.
#include <memory>

class qixvApp;
class qixvAppView;

// A new window's view root over the application (borrowed; it outlives the
// view) and its services.
std::unique_ptr<qixvAppView> MakeViewRoot(qixvApp& app);
