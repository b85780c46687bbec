#pragma once
// One call per JSON member or array on a writer of either layout
// (foundation/qixJsonWriter.h): every separator, line feed and indentation
// comes from the writer, so the same call writes compact or indented text.
//
// Calling rules (not checked; the writer's layout rules decide the text of
// any other order): the forms with a key are called inside an open object
// where a member name is due; the key becomes the member's name. The array
// form without a key is called wherever a value is due. StartJsonArray and
// StartJsonObject leave their container open for the caller, who closes it
// with the writer's EndArray or EndObject.
//
// Keys and strings are written by their byte length, so a NUL byte inside
// one is written as \u0000; lengths must stay below 4 GiB. Lists are read in
// place, front to back. Only std::bad_alloc (and what a variant's text copy
// throws) passes out; what was written before stays written.
#include "foundation/qixJsonWriter.h"
#include "foundation/qixString.h"
#include "foundation/qixVariant.h"

#include <vector>

// The variant as one JSON value: bool, 64-bit integer, double (null for a
// NaN or an infinity), string; null for null, a byte block and any other
// kind. True, except that a string answers what the writer's String does.
bool WriteJsonVariant(qixJsonWriterBase& writer, const qixVariant& value);

// "key": ["a", "b", ...]; the result of the writer's EndArray.
bool WriteJsonStringArray(qixJsonWriterBase& writer, const qixString& key,
                          const std::vector<qixString>& values);
// ["a", "b", ...] where a value is due.
bool WriteJsonStringArray(qixJsonWriterBase& writer, const std::vector<qixString>& values);
// "key": [v1, v2, ...], each value as WriteJsonVariant writes it.
bool WriteJsonVariantArray(qixJsonWriterBase& writer, const qixString& key,
                           const std::vector<qixVariant>& values);

// "key": [ or "key": { left open. True.
bool StartJsonArray(qixJsonWriterBase& writer, const qixString& key);
bool StartJsonObject(qixJsonWriterBase& writer, const qixString& key);

// "key": "value"; the result of writing the value. The key given as
// NUL-terminated text ends at its first NUL (a null pointer is the empty
// name).
bool WriteJsonString(qixJsonWriterBase& writer, const char* key, const qixString& value);
bool WriteJsonString(qixJsonWriterBase& writer, const qixString& key, const qixString& value);

// "key": 123. True.
bool WriteJsonInt(qixJsonWriterBase& writer, const qixString& key, int value);

// The text written so far, NUL-terminated, never null; the text and its
// length are not changed. The pointer is valid until the next write to the
// writer or its destruction.
const char* GetJsonText(qixJsonWriterBase& writer);
