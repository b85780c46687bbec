#pragma once
// The colour-engine state inside a qixColorProfile (private to the two
// implementation files of the profile): the Little CMS context with the
// formatter plugin of qixColorTransform.cpp, the input and output profiles
// and the transform cache.
//
// Every field is guarded by lock, except lastError, which Little CMS may
// write from any thread that uses the context; it has its own mutex.
#include "files/qixFile.h"
#include "foundation/qixCriticalSection.h"
#include "image/qixColorProfile.h"

#include <lcms2.h>

#include <map>
#include <mutex>

struct qixColorProfile::Engine {
  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  // Deletes the transforms, closes the profiles, deletes the context.
  ~Engine();

  // " - " and Little CMS's last message, which is then forgotten; empty when
  // there is none.
  qixString TakeError();
  // The context's error handler: keeps the message in the engine that is
  // the context's user data.
  static void OnError(cmsContext context, cmsUInt32Number code, const char* text);
  // The bytes opened in the context; null for no bytes or bytes that do not
  // open.
  cmsHPROFILE OpenFromBuffer(const qixBuffer& bytes) const;
  // output.icc of the profile folder, else the sRGB profile. Throws 1043
  // for an output.icc beyond the size limit.
  cmsHPROFILE OpenOutput() const;
  // Builds what is missing of context and profiles; throws qixImageException
  // 1043 when one of them cannot be had. Called with lock held.
  void MakeReadyLocked(const qixBuffer& bytes);

  qixCriticalSection lock;
  bool ready = false;
  cmsContext context = nullptr;
  cmsHPROFILE input = nullptr;
  cmsHPROFILE output = nullptr;
  std::map<qixString, cmsHTRANSFORM> transforms;

  std::mutex errorMutex;
  qixString lastError;
};

// The whole of an open profile file in a buffer with the label. A file
// beyond qixLimits::kMaxTileBytes is refused with qixImageException 1043
// naming it; read errors pass on.
qixBuffer ReadColorProfileFile(qixFileAccessor& accessor, const qixString& label, const qixFilename& name);
