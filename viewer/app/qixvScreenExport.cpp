/*
 * Saves an image in the format its path ends with; no dot is required, so "scanbmp" also gives a
 * bitmap.
 */
#include "viewer/app/qixvScreenExport.h"

#include "image/qixImage.h"

void WriteScreenImage(qixImage& image, const qixString& path)
{
  if (EndsWithNoCase(path, "bmp"))
    image.SaveBmp(path, qixEmptyOptions);
  else if (EndsWithNoCase(path, "tif") || EndsWithNoCase(path, "tiff"))
    image.SaveTiff(path, qixEmptyOptions);
  else if (EndsWithNoCase(path, "png"))
    image.SavePng(path, qixEmptyOptions);
  else
    image.SaveJpeg(path, qixEmptyOptions);
}
