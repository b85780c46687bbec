/*
 * Stands in for a real image so that tests can dictate its properties and read back what was asked
 * of it. The draw log and the deletion counter belong to the test and are held here as plain
 * pointers, so they must outlive the image. ConvertTo goes through ScaleFromROIToROI, which makes
 * that the one place where draws are logged and painted. Metadata comes from a map filled by Set,
 * with qixImage answering for whatever the map lacks.
 */
#pragma once
// A stand-in image for the composite images' tests: any size, physical
// bounds, bits, data size and metadata (also per "SubImage" attribute), a
// deletion counter, and a log of the regions it is asked to draw. With a
// paint colour it fills the destination rectangle of every draw with it.
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixZStackImageBase.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace imagetest {

// Holds its own copies, so an entry stays readable after the image is gone. Images may share one
// log, and the label tells their entries apart.
struct DrawCall {
  std::string image;
  qixRect source;
  qixRect destination;
  qixImageOptions options;
};

class FakeImage : public virtual qixZStackImageBase {
 public:
  FakeImage(std::string name, qixSize size, std::vector<DrawCall>* calls = nullptr, int* deletions = nullptr)
      : m_name(std::move(name)), m_calls(calls), m_deletions(deletions)
  {
    // The bounds start at one unit a pixel, so 200 x 50 pixels give {0, 0, 200, 50}, until
    // SetBounds replaces them.
    m_pixelWidth = size.width;
    m_pixelHeight = size.height;
    m_physicalBounds = {0, 0, size.width, size.height};
    m_initialised = true;
  }
  ~FakeImage() override
  {
    if (m_deletions != nullptr)
      ++*m_deletions;
  }

  // Metadata for one "SubImage" index (-1: keys without the attribute).
  void Set(const qixMetadataKey& key, const qixVariant& value, int subImage = -1)
  {
    m_values[Name(key, subImage)] = value;
  }
  void SetBounds(const qixRect& bounds) { m_physicalBounds = bounds; }
  void SetOpen(bool open) { m_initialised = open; }

  std::int32_t bits = 8;
  std::int32_t channels = 3;
  std::uint64_t dataSize = 0;
  std::optional<qixColor> paint;

  const std::string& Label() const { return m_name; }
  std::int32_t GetNoChannels() const override { return channels; }
  std::uint64_t GetDataSize() const override { return dataSize; }
  const qixString& GetClassName() const override
  {
    static const qixString name = "FakeImage";
    return name;
  }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override
  {
    // Stays at the default format even when a test changes bits or channels, unlike
    // GetPixelFormat, which follows both.
    return {qixPixelFormatRange::Single(qixPixelFormatDefault)};
  }
  qixPixelFormat GetPixelFormat() const override { return {bits, channels, 2, 4, channels == 1 ? 3 : 2}; }
  std::int32_t GetBitsPerChannel() const override { return bits; }
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override
  {
    ScaleFromROIToROI(destination, GetBounds(), destination.GetBounds(), options);
  }
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& source, const qixRect& target,
                         const qixImageOptions& options) override
  {
    if (m_calls != nullptr)
      m_calls->push_back({m_name, source, target, options});
    // Without a paint colour the call is still logged, but the destination keeps its pixels.
    if (paint)
      destination.Cls(*paint, target);
  }
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override
  {
    // A key without the attribute becomes index -1, the default of Set. A key with SubImage 2
    // looks for the suffix "#2" and, if that is missing, goes on to qixImage, not to the value
    // stored under "#-1".
    const qixVariant sub = key.GetAttribute("SubImage");
    const auto it = m_values.find(Name(key, sub.IsSet() ? sub.GetInt() : -1));
    if (it != m_values.end())
      return it->second;
    return qixImage::GetMetadata(key, options);
  }
  using qixZStackImageBase::AddLayer;

 private:
  static std::string Name(const qixMetadataKey& key, int subImage)
  {
    return key.GetFullName() + "#" + std::to_string(subImage);
  }

  std::string m_name;
  std::vector<DrawCall>* m_calls;
  int* m_deletions;
  std::map<std::string, qixVariant> m_values;
};

inline std::unique_ptr<FakeImage> MakeFake(std::string name, qixSize size, std::vector<DrawCall>* calls = nullptr,
                                           int* deletions = nullptr)
{
  return std::make_unique<FakeImage>(std::move(name), size, calls, deletions);
}

}  // namespace imagetest
