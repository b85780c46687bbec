#pragma once
// JSON text built in memory, compact or indented, through one writer
// interface.
//
// qixJsonWriterBase is the interface every routine that writes JSON takes by
// reference. Its value operations (StartObject, StartArray, String, Key,
// Int, Int64, Double, Bool, Null) are shared; each places its separator
// through the virtual Prefix, and containers are closed through the virtual
// EndObject and EndArray. So one sequence of calls gives compact text on a
// qixJsonWriter and indented text on a qixJsonPrettyWriter.
//
// Layouts:
//   compact  no white space at all: "," between elements and members, ":"
//            between a name and its value.
//   indented every element and member name on a line of its own (line feeds
//            only), 4 blanks per open container; a member's value follows
//            its name behind ": "; the closing bracket of a non-empty
//            container stands on its own line; "{}" and "[]" stay together;
//            no line feed after the root value.
//
// Texts: strings are written byte for byte, quoted, with "\"", "\\", \b \t
// \n \f \r and \u00XX (upper-case hex) for the other bytes below 0x20; "/",
// 0x7F and bytes from 0x80 up pass unchanged (UTF-8 is copied, never
// checked). A NUL byte inside the given length is written as \u0000.
// Numbers: integers in decimal; doubles with Grisu2's shortest digits that
// read back to the same value ("42.0", "0.5", "1e21", "-0.0").
//
// Call order is not checked: within an object the parity of the value count
// alone decides whether a name or a value is due, End* closes the innermost
// container whatever its kind, and a second root value follows the first
// directly ("12"). Two faults of the underlying library are mended here:
// a NaN or infinite double is written as null (the call answers false, as
// the value could not be represented), so the text stays well formed; and
// End* with no open container writes nothing and answers false instead of
// popping an empty stack.
//
// Ownership: a writer writes into one rapidjson::StringBuffer; the concrete
// writers own theirs. Storage is taken on the first character written and
// the first container opened. Writers are neither copied nor shared between
// threads; nothing is locked. Only std::bad_alloc is thrown.
#include <rapidjson/rapidjson.h>
#include <rapidjson/stringbuffer.h>

#include <cstdint>
#include <vector>

class qixJsonWriterBase {
 public:
  // The kind of value about to be written, as Prefix receives it
  // (rapidjson's numbering: 0 null, 1 false, 2 true, 3 object, 4 array,
  // 5 string or member name, 6 number).
  using Type = rapidjson::Type;

  virtual ~qixJsonWriterBase() = default;
  qixJsonWriterBase(const qixJsonWriterBase&) = delete;
  qixJsonWriterBase& operator=(const qixJsonWriterBase&) = delete;

  // Close the innermost open container (its kind is not checked) with "}"
  // or "]". The count is not read. False, and nothing written, when no
  // container is open.
  virtual bool EndObject(rapidjson::SizeType memberCount = 0);
  virtual bool EndArray(rapidjson::SizeType elementCount = 0);
  // Writes the separator due before a value of the given kind and counts
  // the value in the innermost open container; nothing at root.
  virtual void Prefix(Type type);

  bool StartObject();
  bool StartArray();
  // The text's bytes, quoted and escaped. The copy flag exists for
  // rapidjson's signature and is not read. The forms without a length stop
  // at the first NUL byte (a null pointer is the empty text).
  bool String(const char* text, rapidjson::SizeType length, bool copy = false);
  bool String(const char* text);
  // A member name: written exactly like a string value.
  bool Key(const char* text, rapidjson::SizeType length, bool copy = false);
  bool Key(const char* text);
  bool Int(int value);
  bool Int64(std::int64_t value);
  // False (with null written) for a NaN or an infinity.
  bool Double(double value);
  bool Bool(bool value);
  bool Null();

  // The buffer the text goes into.
  rapidjson::StringBuffer& GetOutputStream() const { return *m_output; }
  // Open containers.
  std::size_t GetLevelCount() const { return m_levels.size(); }

 protected:
  struct Level {
    std::uint64_t valueCount = 0;  // in an object, names and values each count
    bool inArray = false;
  };

  // Keeps the address only; the buffer need not be constructed yet.
  explicit qixJsonWriterBase(rapidjson::StringBuffer* output) : m_output(output) {}

  bool HasLevels() const { return !m_levels.empty(); }
  Level& TopLevel() { return m_levels.back(); }
  // Removes the innermost level and returns its value count.
  std::uint64_t PopLevel();
  rapidjson::StringBuffer& Output() { return *m_output; }

 private:
  void PushLevel(bool inArray);
  void WriteString(const char* text, rapidjson::SizeType length);

  rapidjson::StringBuffer* m_output;
  std::vector<Level> m_levels;
};

// The indented layout over the same interface.
class qixJsonPrettyWriterBase : public qixJsonWriterBase {
 public:
  bool EndObject(rapidjson::SizeType memberCount = 0) override;
  bool EndArray(rapidjson::SizeType elementCount = 0) override;
  void Prefix(Type type) override { PrettyPrefix(type); }

  // The indented separator: in an array "," (after the first element), a
  // line feed and the indentation; in an object a line feed before the
  // first name, ": " before a value, "," and a line feed before a further
  // name, and the indentation before every name.
  void PrettyPrefix(Type type);

 protected:
  explicit qixJsonPrettyWriterBase(rapidjson::StringBuffer* output)
      : qixJsonWriterBase(output) {}

  // The indent character once per indent count for every open container,
  // in one reservation.
  void WriteIndent();

 private:
  bool EndContainer(char bracket);

  char m_indentChar = ' ';
  unsigned m_indentCount = 4;
};

// Compact JSON into a buffer of its own.
class qixJsonWriter final : public qixJsonWriterBase {
 public:
  qixJsonWriter() : qixJsonWriterBase(&m_buffer) {}
  // Writes into the caller's buffer instead; it must outlive the writer.
  explicit qixJsonWriter(rapidjson::StringBuffer& output) : qixJsonWriterBase(&output) {}
  ~qixJsonWriter() override = default;

  // The buffer the text goes into, the same for the writer's whole life.
  rapidjson::StringBuffer& GetBuffer() const { return GetOutputStream(); }

 private:
  rapidjson::StringBuffer m_buffer;
};

// Indented JSON (4 blanks, line feeds) into a buffer of its own.
class qixJsonPrettyWriter final : public qixJsonPrettyWriterBase {
 public:
  qixJsonPrettyWriter() : qixJsonPrettyWriterBase(&m_buffer) {}
  ~qixJsonPrettyWriter() override = default;

  rapidjson::StringBuffer& GetBuffer() const { return GetOutputStream(); }

 private:
  rapidjson::StringBuffer m_buffer;
};
