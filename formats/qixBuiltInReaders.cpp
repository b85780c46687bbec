// The readers and writers of this build, attached to the rows of the format
// registry's and the writers' tables (image/qixImageFormatRegistry.h,
// image/qixImageWriters.h), which sit below them. One line per format family.
#include "codecs/bmp/qixBmpFileImage.h"
#include "codecs/jpeg2000/qixJpeg2000Image.h"
#include "codecs/jpegxr/qixJpegXrFileImage.h"
#include "codecs/png/qixPngImage.h"
#include "codecs/qixJpegFileImage.h"
#include "formats/czi/qixCziImage.h"
#include "formats/dicom/qixDicomFileImage.h"
#include "formats/dicom/qixDicomFileSet.h"
#include "formats/mrxs/qixMrxsImage.h"
#include "formats/ngr/qixNgrImage.h"
#include "formats/ome/qixOmeImage.h"
#include "formats/qixi/qixQixiImage.h"
#include "formats/scn/qixScnImage.h"
#include "formats/svs/qixSvsImage.h"
#include "formats/tiff/qixTiffImage.h"
#include "formats/vms/qixVmsFileSets.h"
#include "formats/vms/qixVmsImage.h"
#include "formats/vms/qixVmuImage.h"
#include "formats/vsi/qixVsiImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixImageWriters.h"

// The table is a function-local static: it is built on the first call, which the language makes
// safe between threads, and the returned reference stays valid until the program ends.
const std::vector<qixImageReaderAttachment>& BuiltInImageReaders()
{
  // The functions are matched by position, not by name. After the row name comes the function that
  // opens one file, then two more ways to open, then the file set. That is why mrxs, vms and vmu
  // carry two nullptr: without them their file set function would land in the place where dcm has
  // CreateDicomFileImageFromList.
  static const std::vector<qixImageReaderAttachment> readers = {
      {"bmp", &CreateBmpFileImage},
      {"czi", &CreateCziImage},
      {"dcm", &CreateDicomFileImage, &CreateDicomFileImageFromList, &CreateDicomFileImageFromName, &CreateDicomFileSet},
      {"j2k", &CreateJpeg2000FileImage},
      {"jpg", &CreateJpegFileImage},
      {"jxr", &CreateJpegXrFileImage},
      {"qixi", &CreateQixiImage},
      {"mrxs", &CreateMrxsImage, nullptr, nullptr, &CreateMrxsFileSet},
      {"ngr", &CreateNgrImage},
      {"ome.tiff", &CreateOmeImage},
      {"png", &CreatePngFileImage},
      {"scn", &CreateScnImage},
      {"svs", &CreateSvsImage},
      {"vms", &CreateVmsImage, nullptr, nullptr, &CreateVmsFileSet},
      {"vmu", &CreateVmuImage, nullptr, nullptr, &CreateVmuFileSet},
      {"vsi", &CreateVsiImage},
      {"tif", &CreateTiffImage},
  };
  return readers;
}

// Built once on first use, like the reader table.
const std::vector<qixImageWriterAttachment>& BuiltInImageWriters()
{
  // Just four formats can be written here; names such as czi or svs have a reader row alone. These
  // keys are upper case while the reader keys are lower case, so one cannot stand in for the
  // other.
  static const std::vector<qixImageWriterAttachment> writers = {
      {"PNG", &CreatePngWriter},
      {"BMP", &CreateBmpWriter},
      {"JPEG", &CreateJpegFileWriter},
      {"TIFF", &CreateTiffWriter},
  };
  return writers;
}
