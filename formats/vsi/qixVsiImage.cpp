/*
 * Opens a slide in the constructor: the property volume behind the TIFF header is read into a
 * document, the document yields the channel images, and the first TIFF directory may add a macro
 * picture. Conversion, resizing and metadata then go to the multi-spectral base, which works over
 * the channels, while the file itself and the data size are handled by the file-image base. The
 * channels become sub-images of this object, so they are cleared before the file is closed.
 */
#include "formats/vsi/qixVsiImage.h"

#include "formats/tiff/qixTiffReader.h"
#include "formats/vsi/qixVsiDocument.h"
#include "formats/vsi/qixVsiSparseImage.h"
#include "foundation/qixException.h"
#include "image/qixMetadataKeys.h"

namespace {

const qixString kVsiImageClassName = "qixVsiImage";

}  // namespace

qixVsiImage::qixVsiImage(std::unique_ptr<qixFile> file)
{
  // The file has to be set before Open runs, because Open reads everything through GetFile().
  SetFile(std::move(file));
  Open();
}

qixVsiImage::~qixVsiImage()
{
  // Runs while the tile cache and the file are still alive, as members and bases are destroyed
  // only after this body.
  ClearSubImages();
}

void qixVsiImage::Open()
{
  using namespace qixImageKeys;
  qixTiffReader reader(GetFile());
  qixFileAccessor accessor = GetFile()->OpenRead(0, 8);
  const qixVsiVolume root(accessor, 8);
  const qixVsiDataField* collection = root.Find(2000);
  if (!collection)
    ThrowVsiError("Image collection not present");
  qixVsiDocument document;
  ReadVsiImageCollection(document, accessor, collection->dataPosition);
  m_tileCache = document.tileCache;

  SubImages channels;
  for (auto& image : CreateVsiSparseImages(document))
    channels.push_back(std::move(image));
  // Counted before the move below empties the vector; the number is stored later as NoSubImages.
  const std::size_t count = channels.size();
  SetSubImages(std::move(channels));

  qixTiffTagBlock& block = reader.GetTagBlock();
  std::int64_t offset = reader.GetFirstIfdOffset();
  const bool more = reader.ReadDirectory(offset, block, true);
  if (more && document.slideStack)
    AttachMacro(reader.CreateImage(block, false));

  const qixString creator = document.GetVersionText();
  if (!creator.empty())
    SetMetadata(Creator, qixVariant(creator));
  const qixVsiDocumentProperties& properties = document.properties.document;
  // A creation time of 0 counts as not set, so no date is stored rather than a false one.
  if (document.properties.volume.IsRead() && properties.volume.IsRead() && properties.creationTime.GetTime() != 0)
    SetMetadata(CreationDateTime, qixVariant(properties.creationTime.Format(0, qixDateTime::FlagUtcFields)));
  const qixString reference = document.GetReferenceText();
  if (!reference.empty())
    SetMetadata(Reference, qixVariant(reference));
  SetMetadata(NoSubImages, qixVariant(static_cast<unsigned long long>(count)));
  SetDataSize(static_cast<std::int64_t>(document.frameTotal) + GetFile()->OpenRead(0, 0).GetSize());
}

void qixVsiImage::AttachMacro(std::unique_ptr<qixImage> macro)
{
  using namespace qixImageKeys;
  if (!macro)
    return;
  macro->SetPhysicalBounds({0, 0, 0, 0});
  const qixSize size = macro->GetRawPixelDimensions();
  const std::int32_t w = size.width;
  const std::int32_t h = size.height;
  macro->SetMetadata(LabelLeft, qixVariant(0));
  macro->SetMetadata(LabelTop, qixVariant(0));
  // A portrait macro of 400 x 900 gets the label rectangle 0, 0, 400, 300 and the angle 270. A
  // landscape one of 900 x 400 gets 0, 0, 300, 400 and no angle; a square macro counts as
  // landscape.
  if (h > w) {
    SetMetadata(DefaultViewingAngle, qixVariant(270));
    SetMetadata(Orientation, qixVariant(270));
    macro->SetMetadata(LabelRight, qixVariant(w));
    macro->SetMetadata(LabelBottom, qixVariant(h / 3));
    macro->SetMetadata(LabelAngle, qixVariant(270));
  } else {
    macro->SetMetadata(LabelRight, qixVariant(w / 3));
    macro->SetMetadata(LabelBottom, qixVariant(h));
  }
  // The label keys must be on the macro before it is moved away here, and the macro must be
  // attached before the label is extracted from this image.
  SetMetaImage(SlideImage, std::move(macro));
  ExtractLabelImage(*this, nullptr);
}

const qixString& qixVsiImage::GetClassName() const
{
  return kVsiImageClassName;
}

std::uint64_t qixVsiImage::GetDataSize() const
{
  return qixFileImage::GetDataSize();
}

void qixVsiImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  qixMultiSpectralImage::ConvertTo(destination, options);
}

void qixVsiImage::Close()
{
  ClearSubImages();
  m_layers.clear();
  qixFileImage::Close();
}

void qixVsiImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  qixMultiSpectralImage::Resize(destination, options);
}

qixVariant qixVsiImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (key == qixImageKeys::CreationDateTime) {
    qixVariant own = qixImage::GetMetadata(key, options);
    if (!own.IsNull())
      return own;
  }
  return qixMultiSpectralImage::GetMetadata(key, options);
}

std::vector<qixRect> qixVsiImage::GetSubRegions() const
{
  // Guards the access to sub-image 0, which needs at least one channel.
  CheckOperation("GetSubRegions", GetSubImageCount() > 0);
  return GetSubImage(0).GetSubRegions();
}

std::unique_ptr<qixFileImage> CreateVsiImage(std::unique_ptr<qixFile> file, const qixImageOptions&)
{
  return std::make_unique<qixVsiImage>(std::move(file));
}
