#pragma once
// The file sets of the VMS and VMU formats: the header (extension "vms" or
// "vmu") and the files its INI keys name, in the header's folder. Values
// that are not plain file names (separators, "." or "..") name no member,
// so a set never reaches outside the slide's folder. Keys are looked up in
// all sections; an empty or missing value adds nothing.
//
// VMS members, in order: OptimisationFile; per layer (n = 0, -B .. -1,
// 1 .. NoLayers - 1 - B with B = (NoLayers - 1) / 2) its JPEG grid by rows
// then columns ("ImageFile" for (0, 0) and "ImageFile(c,r)" on layer 0,
// "ImageFile(n,c,r)" on others) followed by its map ("MapFile", or
// "MapFile(n)"); MacroImage.
// VMU members, in order: ImageFile(i) for i = -h .. h (h = (NoLayers - 1) /
// 2); MapFile, MacroImage, BlobMapImage, CalibrationInfoFile; the scan
// information "<base>_scaninfo.xml" when it exists. A header under a
// temporary name lists its members under temporary names too.
//
// The constructors throw the file layer's open errors (and 1037 for a header
// beyond qixLimits::kMaxXmlBytes); the registry's factories turn any
// exception into the plain set of the name.
#include "image/qixImageFileSet.h"

#include <memory>

class qixIniFile;

class qixVmsFileSet final : public qixImageFileSet {
 public:
  explicit qixVmsFileSet(const qixFilename& header);
};

class qixVmuFileSet final : public qixImageFileSet {
 public:
  explicit qixVmuFileSet(const qixFilename& header);

  // Moves the whole slide: the header's file names are rewritten (old base
  // name replaced by the new one, temporary suffix as the new name has it),
  // every member is moved to the new folder under its renamed name, then
  // the header. When any step fails, the header's names are rewritten back
  // and the members already moved return; the result is then false. Never
  // throws for a failed move.
  bool MoveTo(const qixFilename& name, int attempts, std::uint32_t delayMs) override;
  // A name in the target's folder under which the header and every member
  // (renamed by base name, as MoveTo does) are free: the numbered names of
  // MakeUniqueFileName are tried in turn. A member whose name does not hold
  // the set's base name throws qixImageException 8 "VMU subfile had
  // different name to VMU - couldn't find unique name".
  qixFilename MakeTargetName(const qixFilename& target) const override;

 private:
  void AddIniFile(const qixIniFile& ini, const qixString& key);
  // Rewrites the header's file-name values from one base name to another.
  void RewriteIniNames(const qixString& from, const qixString& to, bool temporary) const;
};

// Grid and layer limits that keep a hostile header from listing millions of
// names.
inline constexpr int kMaxVmsLayers = 1001;
inline constexpr int kMaxVmsGridCells = 1 << 20;

// The signed layer index of the D-th layer of a VMS slide with the given
// layer count (0, -B .. -1, 1 ..).
int VmsLayerIndex(int layer, int layers);

std::unique_ptr<qixImageFileSet> CreateVmsFileSet(const qixFilename& name, bool flag);
std::unique_ptr<qixImageFileSet> CreateVmuFileSet(const qixFilename& name, bool flag);
