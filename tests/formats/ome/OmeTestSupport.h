#pragma once
// Helpers of the OME-TIFF tests: tifffile as the reference reader and
// writer (through ome_oracle.py and the system's Python 3), a composer of
// small OME-XML documents, and the planes of our images as bytes.
#include "formats/ome/qixOmeImage.h"
#include "tests/common/TestData.h"
#include "tests/formats/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ometest {

using tifftest::Bytes;

inline std::string Oracle(const std::string& arguments)
{
  return std::string("/usr/bin/python3 ") + QIX_FORMATS_TEST_DIR + "/ome/ome_oracle.py " + arguments;
}

inline bool HaveTifffile()
{
  return tifftest::RunCommand("/usr/bin/python3 -c 'import tifffile, numpy'") == 0;
}

// One page or level as the oracle gives it.
struct Plane {
  int width = 0;
  int height = 0;
  int samples = 0;
  int bytesPerSample = 0;
  Bytes data;
};

inline std::vector<Plane> OraclePlanes(const std::string& command, const std::filesystem::path& path)
{
  Bytes out;
  EXPECT_EQ(tifftest::RunCommand(Oracle(command + " " + tifftest::Quote(path)), &out), 0);
  std::vector<Plane> planes;
  std::size_t at = 0;
  while (at + 16 <= out.size()) {
    std::uint32_t header[4];
    std::memcpy(header, out.data() + at, 16);
    at += 16;
    Plane p{static_cast<int>(header[0]), static_cast<int>(header[1]), static_cast<int>(header[2]),
            static_cast<int>(header[3]), {}};
    const std::size_t size = std::size_t{header[0]} * header[1] * header[2] * header[3];
    if (at + size > out.size())
      break;
    p.data.assign(out.begin() + static_cast<std::ptrdiff_t>(at), out.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
    planes.push_back(std::move(p));
  }
  return planes;
}

// The image's pixels in the plane's depth and channel count.
inline Bytes PixelsLike(qixImage& image, const Plane& plane, const qixImageOptions& options = qixEmptyOptions)
{
  return tifftest::Pixels(image, plane.bytesPerSample * 8, plane.samples, options);
}

inline std::string Difference(qixImage& image, const Plane& plane, const qixImageOptions& options = qixEmptyOptions)
{
  const qixSize size = image.GetRawPixelDimensions();
  if (size.width != plane.width || size.height != plane.height)
    return "size " + std::to_string(size.width) + "x" + std::to_string(size.height) + ", want " +
           std::to_string(plane.width) + "x" + std::to_string(plane.height);
  return tifftest::FirstDifference(PixelsLike(image, plane, options), plane.data, plane.width,
                                   plane.samples * plane.bytesPerSample);
}

inline std::unique_ptr<qixOmeImage> OpenOme(const std::filesystem::path& path)
{
  std::unique_ptr<qixFileImage> image =
      CreateOmeImage(std::make_unique<qixLocalFile>(qixFilename(path.string())), qixEmptyOptions);
  return std::unique_ptr<qixOmeImage>(dynamic_cast<qixOmeImage*>(image.release()));
}

// One page of a made file.
struct Page {
  int width = 32;
  int height = 24;
  int seed = 0;
  int samples = 1;
  std::string dtype = "uint8";
  int tileSide = 0;  // 0: strips
  bool deflate = false;
  int subifds = 0;
  std::string extraTags;  // JSON list of [code, type, count, value] entries
};

// Writes the file through the oracle: the pages in order, the document in
// the first page's description.
inline void MakeOme(const std::filesystem::path& path, const std::string& xml, const std::vector<Page>& pages,
                    bool bigTiff = false)
{
  std::string layout = "{\"bigtiff\": " + std::string(bigTiff ? "true" : "false") + ", \"description\": \"";
  for (const char c : xml) {
    if (c == '"' || c == '\\')
      layout += '\\';
    layout += c;
  }
  layout += "\", \"pages\": [";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Page& p = pages[i];
    layout += (i ? ", " : "") + std::string("{\"width\": ") + std::to_string(p.width) +
            ", \"height\": " + std::to_string(p.height) + ", \"seed\": " + std::to_string(p.seed) +
            ", \"samples\": " + std::to_string(p.samples) + ", \"dtype\": \"" + p.dtype + "\"" +
            (p.tileSide ? ", \"tile\": [" + std::to_string(p.tileSide) + ", " + std::to_string(p.tileSide) + "]"
                        : std::string()) +
            (p.deflate ? ", \"compression\": \"zlib\"" : "") + ", \"subifds\": " + std::to_string(p.subifds) +
            (p.extraTags.empty() ? std::string() : ", \"extratags\": " + p.extraTags) + "}";
  }
  layout += "]}";
  const std::filesystem::path layoutPath = path.string() + ".json";
  tifftest::WriteFile(layoutPath, Bytes(layout.begin(), layout.end()));
  ASSERT_EQ(tifftest::RunCommand(Oracle("make " + tifftest::Quote(path) + " " + tifftest::Quote(layoutPath))), 0);
}

// A small OME-XML document, element by element.
struct TiffData {
  int ifd = 0;
  int c = 0;
  int z = 0;
  int t = 0;
};

struct OmeImage {
  std::string name;
  int sizeX = 32;
  int sizeY = 24;
  int sizeC = 1;
  int sizeZ = 1;
  int sizeT = 1;
  std::string pixelsExtra;    // further Pixels attributes ("PhysicalSizeX=\"0.5\"")
  std::string imageChildren;  // InstrumentRef, ObjectiveSettings
  std::vector<std::string> channels{""};  // attributes of each Channel element
  std::vector<TiffData> tiffData{{}};
  // For TiffData k, when given and not empty: the UUID element
  // "<UUID FileName=files[k].first>files[k].second</UUID>" of a multi-file set.
  std::vector<std::pair<std::string, std::string>> files;
  std::string planes;         // Plane elements
};

inline std::string ImageXml(const OmeImage& i, int index)
{
  std::string s = "<Image ID=\"Image:" + std::to_string(index) + "\"" +
                  (i.name.empty() ? std::string() : " Name=\"" + i.name + "\"") + ">" + i.imageChildren +
                  "<Pixels ID=\"Pixels:" + std::to_string(index) + "\" DimensionOrder=\"XYZCT\" Type=\"uint8\"" +
                  " SizeX=\"" + std::to_string(i.sizeX) + "\" SizeY=\"" + std::to_string(i.sizeY) + "\" SizeC=\"" +
                  std::to_string(i.sizeC) + "\" SizeZ=\"" + std::to_string(i.sizeZ) + "\" SizeT=\"" +
                  std::to_string(i.sizeT) + "\" " + i.pixelsExtra + ">";
  for (const std::string& c : i.channels)
    s += "<Channel " + c + "/>";
  for (std::size_t k = 0; k < i.tiffData.size(); ++k) {
    const TiffData& t = i.tiffData[k];
    const bool named = k < i.files.size() && !i.files[k].first.empty();
    s += "<TiffData IFD=\"" + std::to_string(t.ifd) + "\" FirstC=\"" + std::to_string(t.c) + "\" FirstZ=\"" +
         std::to_string(t.z) + "\" FirstT=\"" + std::to_string(t.t) + "\" PlaneCount=\"1\"" +
         (named ? "><UUID FileName=\"" + i.files[k].first + "\">" + i.files[k].second + "</UUID></TiffData>"
                : "/>");
  }
  return s + i.planes + "</Pixels></Image>";
}

inline std::string OmeXml(const std::vector<OmeImage>& images, const std::string& head = "",
                          const std::string& tail = "")
{
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                  "<OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">" + head;
  for (std::size_t i = 0; i < images.size(); ++i)
    s += ImageXml(images[i], static_cast<int>(i));
  return s + tail + "</OME>";
}

// An image of one plane at directory ifd.
inline OmeImage Single(const std::string& name, int ifd, int w = 32, int h = 24, const std::string& extra = "")
{
  OmeImage i;
  i.name = name;
  i.sizeX = w;
  i.sizeY = h;
  i.pixelsExtra = extra;
  i.tiffData = {{ifd, 0, 0, 0}};
  return i;
}

}  // namespace ometest
