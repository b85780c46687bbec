#pragma once
// qixTiledJpegImage: the tiled image (image/qixTiledImage.h) of a
// JPEG-compressed TIFF directory whose strips or tiles share one JPEGTables
// stream. It keeps the tables alive as long as its tiles; the strip images
// share them too, so a strip taken out of the grid stays decodable. Every
// operation, the class name included, is the tiled image's.
#include "image/qixJpegStripImage.h"
#include "image/qixTiledImage.h"

class qixTiledJpegImage final : public qixTiledImage {
 public:
  qixTiledJpegImage() = default;
  // The tiles first, then the tables.
  ~qixTiledJpegImage() override;

  void SetTables(qixJpegTablesPtr tables) { m_tables = std::move(tables); }
  const qixJpegTablesPtr& GetTables() const { return m_tables; }

 private:
  qixJpegTablesPtr m_tables;
};
