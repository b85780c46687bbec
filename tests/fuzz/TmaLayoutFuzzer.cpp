// libFuzzer target of the TMA layout files: the input is checked and parsed
// as a layout file is (qixvTmaArray::ParseLayoutXml), read into the grid set
// of a calibrated slide whose view is turned and mirrored
// (qixvTmaArray::ReadXml), then written back as XML and as the CSV rows of
// every grid. Errors of the qixException family are the expected outcome
// of most inputs; anything else is a finding.
#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixException.h"
#include "foundation/qixXmlDocument.h"
#include "tests/viewer/annotations/ToolTestSupport.h"
#include "viewer/tools/qixvTmaArray.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kMaxInput = 64 << 10;

// A calibrated slide whose view is turned and mirrored.
qixAnnotationTransform SlideTransform()
{
  qixAnnotationTransform transform;
  transform.originX = 5000000;
  transform.originY = 3000000;
  transform.nmPerPixelX = 499.0f;
  transform.nmPerPixelY = 501.0f;
  transform.lens = 20.0f;
  return transform;
}

tooltest::ImageDocumentDouble& Slide()
{
  static tooltest::ImageDocumentDouble slide(SlideTransform());
  static const bool placed = [] {
    slide.navigator.SetImageExtent({20000, 16000});
    slide.navigator.SetPosition({10.0f, -20.0f}, 1.0f, 30.0f, 0.0f, true);
    return true;
  }();
  static_cast<void>(placed);
  return slide;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > kMaxInput) return 0;
  tooltest::ImageDocumentDouble& slide = Slide();
  const qixString text(reinterpret_cast<const char*>(data), size);
  try {
    qixXmlDocument xml;
    qixvTmaArray::ParseLayoutXml(xml, text);
    const qixXmlNode* root = FindXmlElement(&xml, "");
    qixvTmaArray array(slide, "white");
    if (root == nullptr || !array.ReadXml(root)) return 0;
    qixXmlDocument written("tmalayout");
    array.WriteXml(FindXmlElement(&written, "tmalayout"), &written);
    PrintXmlNode(FindXmlElement(&written, "tmalayout"));
    qixString csv;
    for (const auto& grid : array.GetGrids()) grid->WriteCsvRows(csv, {"score"});
    array.SetRandomOrder(true);
    array.DrawCores({0.0f, 0.0f}, true);
  } catch (const qixException&) {
  }
  return 0;
}
