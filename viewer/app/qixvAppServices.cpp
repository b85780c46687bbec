#include "viewer/app/qixvAppServices.h"

qixvAppServices::qixvAppServices() : connections(std::make_unique<qixServeConnectionManager>(&signInStore))
{
  commandRunner.SetConnectionManager(connections.get());
}

qixvAppServices::~qixvAppServices()
{
  // The UI library's system interface may hand the registry to render
  // interfaces: it goes first.
  uiSystem.reset();
}
