#pragma once
// The fonts of the engine: font faces loaded from files through FreeType,
// each under a family name, and the handles that measure and draw text in
// one family, style, weight and pixel size.
//
// Families. A face is loaded under a family name of the caller's choosing
// (the GUI loads its script fonts as "Latin", "Chinese", "Japanese" and
// "Korean") or, without one, under the family name the file gives. Names
// compare without regard to ASCII case. A "font-family" value may list
// several names separated by commas; the first loaded one is used, and a
// value that names no loaded family uses the first family loaded.
//
// Fallback. A character that the chosen face lacks is taken from the
// fallback families, in order (by default every family in the order it was
// loaded or added on demand); a character that no face has is drawn as the
// chosen face's missing-glyph box.
//
// On demand. A family can be added with the means to load it instead of
// its face (AddFontFamilyOnDemand): its face is loaded the first time the
// family is needed, so that a program does not pay at start for faces of
// scripts it may never show.
//
// Metrics. Once a face is loaded the database measures the text of the
// layout (it installs its FontMetrics, see layout/FontMetrics.h, unless
// the host installed metrics of its own); Shutdown unloads every face and
// restores the fixed metrics. Loading a face lays out every document of
// every context again.
//
// Glyph images live in pages of a shared atlas, which become textures of
// each render interface that draws text (RenderInterface::GenerateTexture).
//
// Main thread only.
#include "rocket/Core/ComputedValues.h"
#include "rocket/Core/Types.h"
#include "rocket/Core/layout/FontMetrics.h"

#include <functional>

namespace Rocket::Core {

class FontFaceHandle;
class RenderInterface;

// A font file that fontconfig found for a family and language.
struct SystemFontFile {
  String path;         // empty when nothing was found
  int face_index = 0;  // the face inside a collection (.ttc)
  String family;       // the face's own family name
};

class FontDatabase {
 public:
  // Loads one face of a font file under `family` (the file's own family
  // name when empty). Style and weight come from the face. `face_index`
  // picks a face of a font collection. False (logged) when the file cannot
  // be opened or holds no such scalable face, or the family name is empty;
  // loading the same file and index under the same family again changes
  // nothing and returns true.
  static bool LoadFontFace(const String& file_name, const String& family = String(),
                           int face_index = 0);
  // As above, with style and weight given instead of read from the face.
  static bool LoadFontFace(const String& file_name, const String& family, Style::FontStyle style,
                           int weight, int face_index = 0);

  // A family whose face is loaded when it is first needed: when a handle
  // of the family is asked for (a "font-family" naming it, or naming no
  // family while it is the first), or when a character that the chosen
  // face lacks is looked for among the fallback families. `load` loads the
  // face (LoadFontFace under this family) and answers whether it did; it
  // runs at most once, and a family it did not load is forgotten. The
  // family takes its place in the family order now. The layout measures
  // through the database from here on. A family already loaded or waiting
  // is left as it is.
  static void AddFontFamilyOnDemand(const String& family, std::function<bool()> load);
  // Families added on demand and not loaded yet, in family order.
  static StringList GetWaitingFamilies();

  // Whether any face is loaded; the names of the loaded families, in the
  // order they were first loaded.
  static bool HasFaces();
  static StringList GetFamilies();

  // The families searched for characters that the chosen face lacks. An
  // empty list restores the default (every family in load order).
  static void SetFallbackFamilies(const StringList& families);

  // The handle for a family (see above), style, weight (100 to 900; 700
  // and more is bold) and size in pixels (rounded, at least 1). The closest
  // face of the family is used: the same style first, then the nearest
  // weight. Null when no face is loaded. The database owns handles; they
  // stay valid until Shutdown.
  static FontFaceHandle* GetFontFaceHandle(const String& family, Style::FontStyle style,
                                           int weight, float size);
  static FontFaceHandle* GetFontFaceHandle(const FontDescription& font);

  // Asks fontconfig for the best face of a family (or generic name such as
  // "sans-serif") that covers a language ("en", "ja", "zh-cn", "ko"; empty
  // for any). An empty path when fontconfig finds none.
  static SystemFontFile FindSystemFont(const String& family, const String& language = String());

  // The glyph pages' textures: advances whenever glyphs are added to a
  // page, so that text drawn with older page textures is built again.
  static unsigned GetAtlasVersion();
  // Releases the page textures of one render interface (all when null);
  // TextureDatabase::ReleaseAll calls this.
  static void ReleaseTextures(RenderInterface* render_interface);
  // Forgets a render interface's page textures without calling it.
  static void ForgetRenderInterface(RenderInterface* render_interface);

  // Unloads every face and handle and drops the atlas (Core::Shutdown
  // calls it; page textures must have been released before).
  static void Shutdown();
};

}  // namespace Rocket::Core
