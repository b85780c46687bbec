#pragma once
// What documents and their containers use of the application: the settings,
// the language manager and the slide-server connection registry. The
// application's services object implements it; tests give their own.
//
// Every object answered is borrowed and lives as long as the application;
// null means the application has none. The managers themselves are
// thread-safe (their own headers), so a loader thread may ask them.
class qixLanguageManager;
class qixServeConnectionManager;
class qixSettingsManager;

class qixvDocumentServices {
 public:
  virtual ~qixvDocumentServices() = default;

  virtual qixSettingsManager* GetSettingsManager() = 0;
  virtual qixLanguageManager* GetLanguageManager() = 0;
  virtual qixServeConnectionManager* GetServeConnectionManager() = 0;

 protected:
  qixvDocumentServices() = default;
  qixvDocumentServices(const qixvDocumentServices&) = default;
  qixvDocumentServices& operator=(const qixvDocumentServices&) = default;
};
