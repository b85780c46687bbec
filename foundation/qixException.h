#pragma once
// The one exception family of the library and the viewer: a numeric error
// code, which indexes the error-text table (English and Japanese), and a free
// message such as the failing operation or the offending value. It derives
// from std::exception, so that a host program's catch of the standard base
// sees the library's errors too; what() gives the English description.
#include "foundation/qixString.h"

#include <atomic>
#include <exception>
#include <memory>
#include <string>

class qixJsonWriterBase;
class qixXmlDocument;
namespace rapidxml {
template <class Ch>
class xml_node;
}

class qixException : public std::exception {
 public:
  qixException() = default;
  // With log set, the exception writes itself to the process log (in
  // English) before the constructor returns.
  qixException(int code, const qixString& message, bool log = true);
  ~qixException() override = default;
  qixException(const qixException&) = default;
  qixException& operator=(const qixException&) = default;

  // GetDescription("english"), made on the first call (so that it reads a
  // subclass's own operations) and kept with the exception and its copies.
  // Thread-safe; never throws.
  const char* what() const noexcept override;

  virtual qixString GetMessage() const { return m_message; }
  virtual int GetErrorCode() const { return m_code; }
  // The code's text in the named language, falling back to English.
  virtual qixString GetErrorText(const qixString& language) const;

  // The error text, followed by the message in brackets when there is one.
  qixString GetDescription(const qixString& language) const;

  // Writes "qixException thrown with error %i: %s" with the English
  // description to the process log.
  void Log() const;

  // Error forms (qixExceptionForms.cpp): "code", "text" (GetErrorText in
  // the language) and "info", read through the virtual getters. They change
  // nothing and throw only what the getters or the allocator throw.
  // A new document: the declaration and <qixerror> holding the three
  // elements, texts stored unescaped (printing escapes them).
  std::unique_ptr<qixXmlDocument> ToXml(const qixString& language) const;
  // Appends <code>, <text> and <info> as the element's last children.
  void WriteXmlFields(rapidxml::xml_node<char>* element, qixXmlDocument& document,
                      const qixString& language) const;
  // {"code":C,"text":"T","info":"I"} with the given info text, compact; with
  // status, wrapped as {"status":"error","error":{...}}.
  qixString ToJson(const qixString& language, bool status, const qixString& info) const;
  // "name": {"code":..,"text":..,"info":GetMessage()} as a member of the
  // object open on the caller's writer, in the writer's layout. Answers the
  // writer's EndObject.
  bool WriteJson(qixJsonWriterBase& writer, const qixString& name,
                 const qixString& language) const;
  // ToJson with the message as info, at most maxLength bytes: when the text
  // is too long the message's tail is dropped, cut back to a UTF-8
  // boundary, by at least the excess; a message shorter than the excess
  // gives the empty text.
  qixString ToJsonLimited(const qixString& language, bool status, int maxLength) const;

 private:
  // The text what() returns, once made. Threads that race to make it keep
  // the first one stored; copies share it.
  struct WhatText {
    WhatText() = default;
    WhatText(const WhatText& other) : text(other.text.load()) {}
    WhatText& operator=(const WhatText& other)
    {
      text.store(other.text.load());
      return *this;
    }
    mutable std::atomic<std::shared_ptr<const std::string>> text;
  };

  int m_code = 0;
  qixString m_message;
  WhatText m_what;
};

class qixImageException : public qixException {
 public:
  using qixException::qixException;
};

class qixDatabaseException : public qixException {
 public:
  using qixException::qixException;
};

class qixInternetException : public qixException {
 public:
  using qixException::qixException;
};

class qixPdfException : public qixException {
 public:
  using qixException::qixException;
};

// Raised by the viewer (rendering, documents, conferences); the codes of its
// family start at 2048.
class qixViewException : public qixException {
 public:
  using qixException::qixException;
};

// The code's text in the language ("english" or "japanese", matched without
// case). With fallback, a missing language or code reads in English, and a
// code without any row reads "An unknown error has occurred (0x%x)"; without
// it, both read as the empty text. Never fails; thread-safe.
qixString LookupErrorText(int code, const qixString& language, bool englishFallback);

// The kinds of message shown to the user.
extern const qixString qixMessageKindInfo;      // "info"
extern const qixString qixMessageKindWarning;   // "warning"
extern const qixString qixMessageKindError;     // "error"
extern const qixString qixMessageKindQuestion;  // "question"

// Where logged exceptions go. The process logger installs itself here when
// it starts; until then (and in programs without a logger) the text is
// dropped. The hook must not throw.
using qixExceptionLogHook = void (*)(const qixString& text);
void SetExceptionLogHook(qixExceptionLogHook hook);
// The installed hook, or null; code that writes plain log entries before the
// logger exists goes through it too.
qixExceptionLogHook GetExceptionLogHook();
