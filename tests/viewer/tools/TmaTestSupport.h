/*
 * Builds the slide and grid set that the TMA tests work on, and turns a set into layout text and
 * back. Slide gives its navigator an extent and position first, then makes an empty set on that
 * document for a test to fill. LayoutText prints the mode and the set's own XML; ReadLayout parses
 * a text into a given set. XmlLintAccepts hands a text to the external xmllint for a second
 * opinion.
 */
#pragma once
// A slide document for the TMA tests: 0.499 um per pixel, a navigator over
// a 20000 x 16000 image, and the grid set.
#include "foundation/qixXmlDocument.h"
#include "tests/common/TestData.h"
#include "tests/viewer/annotations/ToolTestSupport.h"
#include "viewer/tools/qixvTmaArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace tmatest {

inline qixAnnotationTransform SlideTransform()
{
  qixAnnotationTransform t;
  t.originX = 5000000;
  t.originY = 3000000;
  // RadiusPixels divides by the same 499, so a change here alone would make the expected pixel
  // radius wrong.
  t.nmPerPixelX = 499.0f;
  t.nmPerPixelY = 499.0f;
  t.lens = 20.0f;
  return t;
}

struct Slide {
  explicit Slide(const qixAnnotationTransform& transform = SlideTransform()) : document(transform)
  {
    document.navigator.SetImageExtent({20000, 16000});
    document.navigator.SetPosition({0.0f, 0.0f}, 1.0f, 0.0f, 0.0f, false);
    array = std::make_unique<qixvTmaArray>(document, "black");
  }
  void Turn(float angle, bool mirrored) { document.navigator.SetPosition({0.0f, 0.0f}, 1.0f, angle, 0.0f, mirrored); }

  // Declared before the array, which is built on this document, so that the array is destroyed
  // first.
  tooltest::ImageDocumentDouble document;
  std::unique_ptr<qixvTmaArray> array;
};

// 100 um cores: 200.4 pixels at 0.499 um.
inline constexpr std::int32_t kRadiusNm = 100000;
inline float RadiusPixels() { return kRadiusNm / 499.0f; }
// About 450.9 pixels (200.4 * 2.25), the distance between the centres of neighbouring cores.
inline float Spacing() { return RadiusPixels() * 2.25f; }

// The set as layout text: its "type" and what WriteXml writes.
inline std::string LayoutText(const qixvTmaArray& array)
{
  qixXmlDocument xml("tmalayout");
  qixXmlNode* root = FindXmlElement(&xml, "tmalayout");
  AppendXmlElement(root, "type", qixVariant(qixString(array.IsBlockMode() ? "block" : "rowcol")));
  array.WriteXml(root, &xml);
  return PrintXmlNode(root);
}

inline bool XmlLintAccepts(const std::string& text, const char* name)
{
  const std::filesystem::path file = qixtest::TempDir("TmaXml") / name;
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // xmllint opens the file.
  std::ofstream(file) << text;
  const std::string command = "xmllint --noout '" + file.string() + "' > /dev/null 2>&1";
  // A machine without xmllint gives false too, because the shell then returns a non-zero status.
  return std::system(command.c_str()) == 0;
}

inline void ReadLayout(qixvTmaArray& array, const std::string& text)
{
  qixXmlDocument xml;
  qixvTmaArray::ParseLayoutXml(xml, text);
  array.ReadXml(FindXmlElement(&xml, ""));
}

}  // namespace tmatest
