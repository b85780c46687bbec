#pragma once
// The application's services: the command runner, the language manager,
// the settings, the UI library's system interface and the slide-server
// connection registry. Documents reach the settings, the language manager
// and the registry through qixvDocumentServices.
//
// The registry keeps one connection per server and user for the whole
// program (every tab, loader and GUI picture of a server shares it); it is
// made with the services and goes after the views.
#include "foundation/qixLanguageManager.h"
#include "foundation/qixSettingsManager.h"
#include "viewer/app/qixvCommandRunner.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/gui/ShellSystemInterface.h"
#include "viewer/server/qixServeConnectionManager.h"
#include "viewer/server/qixvSignInStore.h"

#include <memory>

struct qixvAppServices final : public qixvDocumentServices {
  qixvAppServices();
  ~qixvAppServices() override;
  qixvAppServices(const qixvAppServices&) = delete;
  qixvAppServices& operator=(const qixvAppServices&) = delete;

  // qixvDocumentServices
  qixSettingsManager* GetSettingsManager() override { return settings; }
  qixLanguageManager* GetLanguageManager() override { return language.get(); }
  qixServeConnectionManager* GetServeConnectionManager() override { return connections.get(); }

  // The runner of command words and scripts; "signin" goes through
  // `connections`.
  qixvCommandRunner commandRunner;
  // Fallback "english", the "languages" resource folder; null when the
  // language files could not be read (texts then show their keys).
  std::unique_ptr<qixLanguageManager> language;
  qixSettingsManager* settings = nullptr;
  // The remembered one-time-code tokens (in `settings` once it is set),
  // the listener of every current-protocol connection; made before the
  // registry, gone after it.
  qixvSignInStore signInStore;
  // Every slide-server connection of the program.
  std::unique_ptr<qixServeConnectionManager> connections;
  // The UI library's system interface (translation through `language`);
  // null without a language manager. Started by Init, shut down by Exit.
  std::unique_ptr<ShellSystemInterface> uiSystem;
  bool uiStarted = false;
};
