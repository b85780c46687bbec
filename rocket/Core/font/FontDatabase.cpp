// The font database: faces by family, sized faces and handles, the
// fallback order, fontconfig look-ups and the layout's font metrics.
#include "rocket/Core/font/FontDatabase.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Log.h"
#include "rocket/Core/StringUtilities.h"
#include "rocket/Core/font/FontDatabaseDetail.h"
#include "rocket/Core/font/FontFaceHandle.h"

#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>
#include <tuple>

namespace Rocket::Core {

using FontDetail::Face;
using FontDetail::SizedFace;

namespace {

// The layout measures through the database once a face is loaded.
class DatabaseMetrics final : public FontMetrics {
 public:
  // Like the other measurements here, this looks the handle up on each call, which may load a
  // waiting family. Keeping no handle between calls means that a newly loaded face takes effect at
  // once.
  float GetStringWidth(const FontDescription& font, std::u16string_view text) override
  {
    FontFaceHandle* handle = FontDatabase::GetFontFaceHandle(font);
    return handle != nullptr ? handle->GetStringWidth(text) : fixed.GetStringWidth(font, text);
  }
  void GetBoundaries(const FontDescription& font, std::u16string_view text,
                     std::vector<float>& xs) override
  {
    FontFaceHandle* handle = FontDatabase::GetFontFaceHandle(font);
    if (handle != nullptr) handle->GetBoundaries(text, xs);
    else fixed.GetBoundaries(font, text, xs);
  }
  float GetAscent(const FontDescription& font) override
  {
    FontFaceHandle* handle = FontDatabase::GetFontFaceHandle(font);
    return handle != nullptr ? handle->GetAscent() : fixed.GetAscent(font);
  }
  float GetDescent(const FontDescription& font) override
  {
    FontFaceHandle* handle = FontDatabase::GetFontFaceHandle(font);
    return handle != nullptr ? handle->GetDescent() : fixed.GetDescent(font);
  }
  float GetLineHeight(const FontDescription& font) override
  {
    FontFaceHandle* handle = FontDatabase::GetFontFaceHandle(font);
    return handle != nullptr ? handle->GetLineHeight() : fixed.GetLineHeight(font);
  }
  float GetXHeight(const FontDescription& font) override
  {
    FontFaceHandle* handle = FontDatabase::GetFontFaceHandle(font);
    return handle != nullptr ? handle->GetXHeight() : fixed.GetXHeight(font);
  }

 private:
  // Answers when no handle can be had, for instance when the only waiting family fails to load or
  // its face cannot be used at the size.
  FixedFontMetrics fixed;
};

using HandleKey = std::tuple<String, int, int, int>;  // family key, style, weight, size

// Ownership runs one way: handles are built on sized faces and sized faces on faces, so whatever
// clears these must start with the handles. The resolved map and the last lookup only borrow from
// the handles map and have to be emptied together with it.
struct State {
  FT_Library library = nullptr;
  // Held by pointer so that a Face keeps its address when the vector grows; the sized map uses
  // that address as part of its key.
  std::vector<std::unique_ptr<Face>> faces;
  StringList family_order;  // keys, in load order
  StringList fallback;      // keys; empty: family_order
  std::map<std::pair<Face*, int>, std::unique_ptr<SizedFace>> sized;
  // Keyed by the chosen family, so that "Latin" and "latin, Korean" share one handle although each
  // has its own entry in the resolved map.
  std::map<HandleKey, std::unique_ptr<FontFaceHandle>> handles;
  std::map<HandleKey, FontFaceHandle*> resolved;  // by the family text as written
  // The last lookup: text is measured word by word in one font mostly.
  struct {
    bool valid = false;
    HandleKey key;
    FontFaceHandle* handle = nullptr;
  } last;
  // Handles from before a face or the fallback order changed: no longer
  // handed out, kept alive for whoever still holds one.
  std::vector<std::unique_ptr<FontFaceHandle>> retired;
  DatabaseMetrics metrics;
  bool metrics_installed = false;
  // Families added on demand whose face is not loaded yet, by key: the
  // name as added and the loader.
  std::map<String, std::pair<String, std::function<bool()>>> waiting;
};

State& TheState()
{
  static State state;
  return state;
}

// The form in which families are compared: outer blanks, one matching pair of quotes, the blanks
// inside them and letter case are all dropped, so " 'Latin ' " becomes "latin". The length test
// keeps a lone quote character from counting as both ends of a pair.
String Key(std::string_view family)
{
  String name = StringUtilities::Trim(family);
  if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
    name = StringUtilities::Trim(std::string_view(name).substr(1, name.size() - 2));
  return StringUtilities::ToLower(name);
}

int WeightOf(FT_Face face)
{
  // Null for font formats without this table. A value outside 100 to 1000 is not believed either,
  // and the bold flag then decides between 700 and 400.
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->usWeightClass >= 100 && os2->usWeightClass <= 1000)
    return os2->usWeightClass;
  return (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
}

// The face of a family closest to the style and weight; null for none.
Face* BestFace(const String& family_key, Style::FontStyle style, int weight)
{
  Face* best = nullptr;
  int best_score = 0;
  for (const auto& face : TheState().faces) {
    if (face->family_key != family_key) continue;
    // A wrong style costs more than any usual weight difference. Asked for italic 700, an italic
    // 400 face scores 300 and an upright 700 face 10000, so the italic one wins. On equal scores
    // the face loaded first stays.
    const int score = (face->style == style ? 0 : 10000) + std::abs(face->weight - weight);
    if (best == nullptr || score < best_score) {
      best = face.get();
      best_score = score;
    }
  }
  return best;
}

SizedFace* Sized(Face* face, int size)
{
  // A size that turned out unusable stays in the map as an invalid entry, so it is neither tried
  // nor logged again; callers get null for it each time.
  auto& slot = TheState().sized[{face, size}];
  if (slot == nullptr) {
    slot = std::make_unique<SizedFace>(face, size);
    if (!slot->IsValid())
      Log::Message(Log::LT_ERROR, "Font '%s' cannot be used at %d pixels.", face->file.c_str(), size);
  }
  return slot->IsValid() ? slot.get() : nullptr;
}

// Handles chose their faces among fewer, or in another fallback order;
// new handles choose again.
void RetireHandles()
{
  State& state = TheState();
  // Moved and not destroyed: a load can be set off from inside a handle's own search for a missing
  // character, and that handle must survive it. Empty slots, left by failed look-ups, are simply
  // dropped.
  for (auto& [key, handle] : state.handles)
    if (handle != nullptr) state.retired.push_back(std::move(handle));
  state.handles.clear();
  state.resolved.clear();
  state.last.valid = false;
}

void InstallMetrics()
{
  State& state = TheState();
  // Replaces only the built-in fixed metrics, so metrics set by the host stay. In that case the
  // flag remains false, and Shutdown leaves them alone too.
  if (!state.metrics_installed && dynamic_cast<FixedFontMetrics*>(&GetFontMetrics()) != nullptr) {
    SetFontMetrics(&state.metrics);
    state.metrics_installed = true;
  }
}

// A null style or weight means that it is read from the face. The checks come before any change to
// the shared state, so a failed load leaves families, faces and handles as they were.
bool LoadFace(const String& file_name, const String& family, int face_index,
              const Style::FontStyle* style, const int* weight)
{
  State& state = TheState();
  // FreeType is started by the first load, and again by the first load after a Shutdown.
  if (state.library == nullptr && FT_Init_FreeType(&state.library) != 0) {
    state.library = nullptr;
    Log::Message(Log::LT_ERROR, "FreeType could not be started; no font is loaded.");
    return false;
  }
  FT_Face ft_face = nullptr;
  // FreeType takes a negative index as a question about the file and not as a face to open, so it
  // is refused beforehand.
  if (face_index < 0 ||
      FT_New_Face(state.library, file_name.c_str(), face_index, &ft_face) != 0) {
    Log::Message(Log::LT_ERROR, "Font face %d of '%s' could not be loaded.", face_index,
                 file_name.c_str());
    return false;
  }
  // From here on the FreeType face is open, and each early return has to close it.
  if (!FT_IS_SCALABLE(ft_face) || FT_Select_Charmap(ft_face, FT_ENCODING_UNICODE) != 0) {
    Log::Message(Log::LT_ERROR, "Font '%s' has no scalable Unicode face.", file_name.c_str());
    FT_Done_Face(ft_face);
    return false;
  }
  auto face = std::make_unique<Face>();
  face->face = ft_face;
  face->family = family.empty() && ft_face->family_name != nullptr ? String(ft_face->family_name) : family;
  face->family_key = Key(face->family);
  face->file = file_name;
  face->index = face_index;
  face->style = style != nullptr ? *style
                                 : ((ft_face->style_flags & FT_STYLE_FLAG_ITALIC) != 0
                                        ? Style::FontStyle::Italic
                                        : Style::FontStyle::Normal);
  face->weight = weight != nullptr ? *weight : WeightOf(ft_face);
  if (face->family_key.empty()) {
    Log::Message(Log::LT_ERROR, "Font '%s' has no family name.", file_name.c_str());
    FT_Done_Face(ft_face);
    return false;
  }
  // The same face under the same family counts as loaded, and a style or weight given this time is
  // ignored. File names are compared as text, so another spelling of the path makes a second face.
  for (const auto& loaded : state.faces) {
    if (loaded->family_key == face->family_key && loaded->file == file_name &&
        loaded->index == face_index) {
      FT_Done_Face(ft_face);
      return true;
    }
  }
  // A family added on demand is in the order already and keeps the place it was given then.
  if (std::find(state.family_order.begin(), state.family_order.end(), face->family_key) ==
      state.family_order.end())
    state.family_order.push_back(face->family_key);
  state.faces.push_back(std::move(face));
  // Must precede the layout below, which would otherwise measure with handles that chose among the
  // old faces.
  RetireHandles();
  // Text already laid out is measured again in the new face.
  for (int i = 0; i < GetNumContexts(); ++i) {
    Element* root = GetContext(i)->GetRootElement();
    for (int d = 0; d < root->GetNumChildren(true); ++d) root->GetChild(d)->DirtyLayout();
  }
  InstallMetrics();
  return true;
}

// Loads a waiting family's face; false (the family forgotten) when its
// loader did not load one. A family that is not waiting: true.
bool LoadWaiting(const String& key)
{
  State& state = TheState();
  auto it = state.waiting.find(key);
  if (it == state.waiting.end()) return true;
  // The loader is taken out and its entry erased before it runs, because it calls back into the
  // database and may change this map. This also ensures that it runs at most once.
  const std::function<bool()> load = std::move(it->second.second);
  state.waiting.erase(it);
  // The loader's word is not enough: a face must now exist under this key, so one loaded under
  // another family name counts as a failure. Style and weight do not matter here, since any face
  // of the family gives a result.
  const bool loaded = load && load() && BestFace(key, Style::FontStyle::Normal, 400) != nullptr;
  if (!loaded) {
    // The key must not be a reference into the family order itself, as this call shifts its
    // elements; the callers pass copies.
    state.family_order.erase(std::remove(state.family_order.begin(), state.family_order.end(), key),
                             state.family_order.end());
    RetireHandles();
    Log::Message(Log::LT_WARNING, "The font family '%s' could not be loaded.", key.c_str());
  }
  return loaded;
}

}  // namespace

namespace FontDatabaseDetail {

std::vector<SizedFace*> FallbackFaces(SizedFace* primary, Style::FontStyle style, int weight)
{
  State& state = TheState();
  // A character is missing: the waiting fallback families are needed now.
  const StringList keys = state.fallback.empty() ? state.family_order : state.fallback;
  for (const String& key : keys)
    if (key != primary->GetFace()->family_key) LoadWaiting(key);
  // Read again after loading, so that families that failed are gone. Nothing below changes the
  // lists, so a reference will do.
  const StringList& order = state.fallback.empty() ? state.family_order : state.fallback;
  std::vector<SizedFace*> faces;
  for (const String& key : order) {
    if (key == primary->GetFace()->family_key) continue;
    Face* face = BestFace(key, style, weight);
    if (face == nullptr) continue;
    // Fallback faces are taken at the primary's pixel size; one that is unusable at that size is
    // left out.
    if (SizedFace* sized = Sized(face, primary->GetSize())) faces.push_back(sized);
  }
  return faces;
}

}  // namespace FontDatabaseDetail

bool FontDatabase::LoadFontFace(const String& file_name, const String& family, int face_index)
{
  return LoadFace(file_name, family, face_index, nullptr, nullptr);
}

bool FontDatabase::LoadFontFace(const String& file_name, const String& family,
                                Style::FontStyle style, int weight, int face_index)
{
  return LoadFace(file_name, family, face_index, &style, &weight);
}

void FontDatabase::AddFontFamilyOnDemand(const String& family, std::function<bool()> load)
{
  State& state = TheState();
  const String key = Key(family);
  if (key.empty() || !load) return;
  if (std::find(state.family_order.begin(), state.family_order.end(), key) != state.family_order.end()) return;
  // Takes its place now, so that the family can be chosen by name, or as the first family, before
  // its face exists.
  state.family_order.push_back(key);
  state.waiting[key] = {family, std::move(load)};
  // Text naming this family may already have been resolved to another one; it must be resolved
  // again.
  RetireHandles();
  InstallMetrics();
}

StringList FontDatabase::GetWaitingFamilies()
{
  StringList families;
  // Walks the family order because the waiting map is sorted by key; the name is given as it was
  // added, not in its lower-case form.
  for (const String& key : TheState().family_order)
    if (auto it = TheState().waiting.find(key); it != TheState().waiting.end()) families.push_back(it->second.first);
  return families;
}

bool FontDatabase::HasFaces()
{
  return !TheState().faces.empty();
}

StringList FontDatabase::GetFamilies()
{
  StringList families;
  // One name for each family, as spelled by its first loaded face. Waiting families have no face
  // yet and so do not appear.
  for (const String& key : TheState().family_order)
    for (const auto& face : TheState().faces)
      if (face->family_key == key) {
        families.push_back(face->family);
        break;
      }
  return families;
}

void FontDatabase::SetFallbackFamilies(const StringList& families)
{
  State& state = TheState();
  state.fallback.clear();
  // Names are not checked here: one without a face is skipped during the search, so families may
  // be listed before they are loaded.
  for (const String& family : families) state.fallback.push_back(Key(family));
  RetireHandles();
}

// Looks in three places, from cheap to costly: the last lookup, the map by family text as written,
// and finally the choice of a family and face. Null results are remembered as well, until the
// handles are next retired.
FontFaceHandle* FontDatabase::GetFontFaceHandle(const String& family, Style::FontStyle style,
                                                int weight, float size)
{
  State& state = TheState();
  if (state.faces.empty() && state.waiting.empty()) return nullptr;
  // 15.5 gives 16, 0.3 rounds to 0 and is raised to 1, and an infinite or undefined size counts as
  // 1.
  const int pixels = std::max(1, static_cast<int>(std::lround(std::isfinite(size) ? size : 1.0f)));
  // The numbers are compared first, since they are cheaper to tell apart than the family text.
  if (state.last.valid && std::get<3>(state.last.key) == pixels &&
      std::get<2>(state.last.key) == weight && std::get<1>(state.last.key) == static_cast<int>(style) &&
      std::get<0>(state.last.key) == family)
    return state.last.handle;
  const HandleKey written{family, static_cast<int>(style), weight, pixels};
  auto found = state.resolved.find(written);
  if (found != state.resolved.end()) {
    state.last = {true, written, found->second};
    return found->second;
  }

  String chosen;
  // With "Chinese, Latin" and a Chinese loader that fails, the first pass chooses "chinese",
  // LoadWaiting removes it from the order, and the second pass finds "latin". When no family is
  // left the result is null.
  for (bool again = true; again;) {
    // A waiting family that is chosen is loaded; when it cannot be, the
    // choice is made again without it.
    again = false;
    chosen.clear();
    for (const String& name : StringUtilities::ExpandString(family, ',')) {
      const String key = Key(name);
      if (std::find(state.family_order.begin(), state.family_order.end(), key) != state.family_order.end()) {
        chosen = key;
        break;
      }
    }
    if (chosen.empty()) {
      if (state.family_order.empty()) return nullptr;
      chosen = state.family_order.front();
    }
    if (!LoadWaiting(chosen)) again = true;
  }
  const HandleKey key{chosen, static_cast<int>(style), weight, pixels};
  // Taken only after the loop, because loading a family empties this map and would leave an
  // earlier reference dangling.
  auto& handle = state.handles[key];
  if (handle == nullptr) {
    Face* face = BestFace(chosen, style, weight);
    SizedFace* sized = face != nullptr ? Sized(face, pixels) : nullptr;
    if (sized != nullptr) handle = std::make_unique<FontFaceHandle>(sized, style, weight);
  }
  state.resolved[written] = handle.get();
  return handle.get();
}

FontFaceHandle* FontDatabase::GetFontFaceHandle(const FontDescription& font)
{
  return GetFontFaceHandle(font.family, font.style, font.weight, font.size);
}

// Independent of the loaded faces: it only reports a file, which the caller may then pass to
// LoadFontFace. Fontconfig answers with its nearest match, so the family in the result can differ
// from the one asked for.
SystemFontFile FontDatabase::FindSystemFont(const String& family, const String& language)
{
  SystemFontFile result;
  if (FcInit() == FcFalse) return result;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return result;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  if (!language.empty())
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Fontconfig expects both substitutions before a match; they apply the configured aliases, such
  // as generic family names, and fill in the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult outcome = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &outcome);
  FcPatternDestroy(pattern);
  if (match == nullptr) return result;
  FcChar8* file = nullptr;
  FcChar8* name = nullptr;
  int index = 0;
  // The strings belong to the matched pattern, so they are copied into the result before it is
  // destroyed.
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
    result.path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) result.face_index = index;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr)
      result.family = reinterpret_cast<const char*>(name);
  }
  FcPatternDestroy(match);
  return result;
}

unsigned FontDatabase::GetAtlasVersion()
{
  return FontDetail::TheAtlas().GetVersion();
}

void FontDatabase::ReleaseTextures(RenderInterface* render_interface)
{
  FontDetail::TheAtlas().ReleaseTextures(render_interface);
}

void FontDatabase::ForgetRenderInterface(RenderInterface* render_interface)
{
  FontDetail::TheAtlas().ForgetRenderInterface(render_interface);
}

void FontDatabase::Shutdown()
{
  State& state = TheState();
  // Borrowed pointers go first, then handles, sized faces and faces, so that nothing outlives what
  // it was built on.
  state.last.valid = false;
  state.resolved.clear();
  state.handles.clear();
  state.retired.clear();
  state.sized.clear();
  for (auto& face : state.faces) FT_Done_Face(face->face);
  state.faces.clear();
  state.family_order.clear();
  state.fallback.clear();
  state.waiting.clear();
  FontDetail::TheAtlas().Clear();
  // Comes after the faces are closed, since FreeType destroys any face still open along with the
  // library. The null pointer lets a later load start it again.
  if (state.library != nullptr) FT_Done_FreeType(state.library);
  state.library = nullptr;
  // Metrics that the host has set in the meantime are kept; only the database's own are taken out.
  if (state.metrics_installed && &GetFontMetrics() == &state.metrics) SetFontMetrics(nullptr);
  state.metrics_installed = false;
}

}  // namespace Rocket::Core
