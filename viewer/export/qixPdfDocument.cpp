// The PDF document: libharu's handle, its error handler, the font slots,
// pages and saving. Text layout lives in qixPdfText.cpp.
#include "viewer/export/qixPdfDocument.h"

#include "files/qixReplaceFile.h"
#include "foundation/qixGuid.h"
#include "foundation/qixLogger.h"
#include "foundation/qixSystemFonts.h"
#include "foundation/qixTextWrapper.h"

#include <map>

namespace {

// Codes carried by qixPdfException. kPdfFailed comes with the text of a libharu error,
// kPdfFontNotLoaded means GetFont was asked for a font that has not been loaded, and kPdfBadFont
// means a slot without a file or a file that is neither .ttf nor .ttc.
constexpr int kPdfFailed = 0x4C00;
constexpr int kPdfFontNotLoaded = 0x4C01;
constexpr int kPdfBadFont = 0x4C03;

// libharu calls this from inside its functions: only record the error, the
// layer throws once the call has returned.
void PdfErrorHandler(HPDF_STATUS error, HPDF_STATUS /*detail*/, void* user)
{
  // The user pointer is the one the constructor gave to HPDF_New, so the document must stay at the
  // same address as long as its handle lives.
  if (user != nullptr) static_cast<qixPdfDocument*>(user)->RecordError(static_cast<std::uint32_t>(error));
}

const std::map<std::uint32_t, const char*>& ErrorTexts()
{
  // Built by the lambda on the first call and only read afterwards; the language makes that first
  // initialisation happen once even with several threads.
  static const std::map<std::uint32_t, const char*> texts = [] {
    std::map<std::uint32_t, const char*> t;
    for (std::uint32_t code : {0x1001u, 0x1002u, 0x1003u, 0x1008u, 0x1009u, 0x100Au, 0x100Cu, 0x1013u, 0x102Eu,
                               0x1034u, 0x103Cu, 0x1042u, 0x1044u, 0x1045u, 0x1049u, 0x104Au, 0x104Bu, 0x104Du,
                               0x1052u, 0x1059u, 0x1061u, 0x1065u})
      t[code] = "Internal error. Data consistency was lost.";
    t[0x1004] = "Data length > HPDF_LIMIT_MAX_STRING_LEN.";
    t[0x1005] = "Cannot get pallet data from PNG image.";
    t[0x1007] = "Dictionary elements > HPDF_LIMIT_MAX_DICT_ELEMENT";
    t[0x100B] = "HPDF_SetEncryptMode() or HPDF_SetPermission() called before password set.";
    t[0x100E] = "Tried to re-register a registered font.";
    t[0x100F] = "Cannot register a character to the Japanese word wrap characters list.";
    t[0x1011] = "1. Tried to set the owner password to NULL. 2. Owner and user password are the same.";
    t[0x1014] = "Stack depth > HPDF_LIMIT_MAX_GSTATE.";
    t[0x1015] = "Memory allocation failed.";
    t[0x1016] = "File processing failed. (Detailed code is set.)";
    t[0x1017] = "Cannot open a file. (Detailed code is set.)";
    t[0x1019] = "Tried to load a font that has been registered.";
    t[0x101A] = "1. Font-file format is invalid. 2. Internal error. Data consistency was lost.";
    t[0x101B] = "Cannot recognize header of afm file.";
    t[0x101C] = "Specified annotation handle is invalid.";
    t[0x101E] = "Bit-per-component of a image which was set as mask-image is invalid.";
    t[0x101F] = "Cannot recognize char-matrics-data of afm file.";
    t[0x1020] =
        "1. Invalid color_space parameter of HPDF_LoadRawImage. 2. Color-space of a image which was set as "
        "mask-image is invalid. 3. Invoked function invalid in present color-space.";
    t[0x1021] = "Invalid value set when invoking HPDF_SetCommpressionMode().";
    t[0x1022] = "An invalid date-time value was set.";
    t[0x1023] = "An invalid destination handle was set.";
    t[0x1025] = "An invalid document handle was set.";
    t[0x1026] = "Function invalid in the present state was invoked.";
    t[0x1027] = "An invalid encoder handle was set.";
    t[0x1028] = "Combination between font and encoder is wrong.";
    t[0x102B] = "An Invalid encoding name is specified.";
    t[0x102C] = "Encryption key length is invalid.";
    t[0x102D] = "1. An invalid font handle was set. 2. Unsupported font format.";
    t[0x102F] = "Font with the specified name is not found.";
    t[0x1030] = t[0x1031] = "Unsupported image format.";
    t[0x1032] = "Cannot read a postscript-name from an afm file.";
    t[0x1033] = "1. An invalid object is set. 2. Internal error. Data consistency was lost.";
    t[0x1035] = "Invoked HPDF_Image_SetColorMask() against the image-object which was set a mask-image.";
    t[0x1036] = "An invalid outline-handle was specified.";
    t[0x1037] = "An invalid page-handle was specified.";
    t[0x1038] = "An invalid pages-handle was specified. (internal error)";
    t[0x1039] = "An invalid value is set.";
    t[0x103B] = "Invalid PNG image format.";
    t[0x103D] = "Internal error. \"_FILE_NAME\" entry for delayed loading is missing.";
    t[0x103F] = "Invalid .TTC file format.";
    t[0x1040] = "Index parameter > number of included fonts.";
    t[0x1041] = "Cannot read a width-data from an afm file.";
    t[0x1043] = "Error returned from PNGLIB while loading image.";
    t[0x104C] = "There are no graphics-states to be restored.";
    t[0x104E] = "The current font is not set.";
    t[0x104F] = t[0x1075] = "An invalid font-handle was specified.";
    t[0x1050] = "An invalid font-size was set.";
    t[0x1051] = "See Graphics mode.";
    t[0x1053] = "Specified value is not multiple of 90.";
    t[0x1054] = "An invalid page-size was set.";
    t[0x1055] = "An invalid image-handle was set.";
    t[0x1056] = t[0x1057] = "The specified value is out of range.";
    t[0x1058] = "Unexpected EOF marker was detected.";
    t[0x105B] = "The length of the text is too long.";
    t[0x105C] = "Function not executed because of other errors.";
    t[0x105D] = "Font cannot be embedded. (license restriction)";
    t[0x105E] = "Unsupported ttf format. (cannot find unicode cmap)";
    t[0x105F] = "Unsupported ttf format.";
    t[0x1060] = "Unsupported ttf format. (cannot find a necessary table)";
    t[0x1062] = "1. Library not configured to use PNGLIB. 2. Internal error. Data consistency was lost.";
    t[0x1063] = "Unsupported JPEG format.";
    t[0x1064] = "Failed to parse .PFB file.";
    t[0x1066] = "Error while executing ZLIB function.";
    t[0x1067] = "An invalid page index was passed.";
    t[0x1068] = "An invalid URI was set.";
    t[0x1072] = "An invalid icon was set.";
    t[0x1073] = "An invalid border-style was set.";
    t[0x1074] = "An invalid page-direction was set.";
    return t;
  }();
  return texts;
}

qixString Lower(qixString text)
{
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which the bytes of non-ASCII UTF-8 characters are where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

qixString PdfErrorText(std::uint32_t error)
{
  // Codes missing from the table, such as 0x1006, still give a text, so callers can put the result
  // into an exception without testing it.
  const auto found = ErrorTexts().find(error);
  return found == ErrorTexts().end() ? qixString("Unknown error") : qixString(found->second);
}

qixPdfDocument::qixPdfDocument()
{
  m_doc = HPDF_New(&PdfErrorHandler, this);
  // With no handle there is nothing for Check to reset, so this failure is thrown directly, with
  // the text for failed memory allocation.
  if (m_doc == nullptr) throw qixPdfException(kPdfFailed, PdfErrorText(0x1015));
  // Page contents, images and fonts are written deflated: a page of East
  // Asian text shows each character with its own font switch, which is
  // many times the text's size uncompressed.
  HPDF_SetCompressionMode(m_doc, HPDF_COMP_ALL);
  Check();
  // Only the file and face of each slot are noted here; LoadFonts loads them when a text needs
  // them. A slot may stay without a file: AppendRuns moves the text of slots 1 to 3 to slot 0,
  // while LoadFonts throws if slot 0 itself has none.
  for (std::int32_t slot = 0; slot < 4; ++slot) {
    const qixSystemFont font = GetSystemTrueTypeFont(slot);
    m_fontFiles[slot] = {font.file, font.faceIndex};
  }
  // The script markups: texts that never occur in a report.
  for (auto& markup : m_markups) {
    markup[0] = "{" + qixGuid(true).ToString() + "}";
    markup[1] = "{" + qixGuid(true).ToString() + "}";
  }
}

qixPdfDocument::~qixPdfDocument()
{
  // The font handles in m_loadedFonts belong to the libharu document and go with it; clearing the
  // map afterwards just drops the stale pointers.
  if (m_doc != nullptr) HPDF_Free(m_doc);
  m_loadedFonts.clear();
}

void qixPdfDocument::RecordError(std::uint32_t error)
{
  // The first error is kept, since later ones are often consequences of it. It waits until Check
  // throws it or ToBytes discards it.
  if (m_pendingError == 0) m_pendingError = error;
}

// Called after libharu calls to turn a recorded error into an exception, outside the library's own
// stack frames. Both the pending code and libharu's error state are cleared before the throw:
// otherwise the next Check would report the same error again, and later library calls would keep
// failing because of it.
void qixPdfDocument::Check()
{
  if (m_pendingError == 0) return;
  const std::uint32_t error = m_pendingError;
  m_pendingError = 0;
  HPDF_ResetError(m_doc);
  throw qixPdfException(kPdfFailed, PdfErrorText(error));
}

qixPdfPage qixPdfDocument::AddPage(std::int32_t pageSize, std::int32_t direction)
{
  HPDF_Page page = HPDF_AddPage(m_doc);
  // Checked before the page handle is used, as a failed HPDF_AddPage gives none.
  Check();
  // The two numbers are passed on as libharu's enumeration values; one it does not know is
  // recorded as an error and thrown by the Check below.
  HPDF_Page_SetSize(page, static_cast<HPDF_PageSizes>(pageSize), static_cast<HPDF_PageDirection>(direction));
  Check();
  // The page keeps a pointer to this document for its own checks, so it must not outlive it.
  return {page, this};
}

// Serialises the whole document into memory. Unlike the other operations it does not throw on a
// libharu error while saving, but returns an empty string, which Save takes as failure.
qixString qixPdfDocument::ToBytes()
{
  if (m_doc == nullptr) return {};
  const HPDF_STATUS status = HPDF_SaveToStream(m_doc);
  if (status != HPDF_OK) {
    // The error is answered by the empty result; left pending, it would be thrown by the next,
    // unrelated Check.
    m_pendingError = 0;
    HPDF_ResetError(m_doc);
    return {};
  }
  // Rewinds the stream, so that the reads below start at its first byte.
  HPDF_ResetStream(m_doc);
  qixString bytes;
  bytes.reserve(HPDF_GetStreamSize(m_doc));
  char chunk[4096];
  for (;;) {
    // The size goes in as the room in the chunk and comes back as the bytes read, so it is set
    // anew on each pass. A 10000-byte document arrives as 4096, 4096 and 1808 bytes, and then 0
    // ends the loop.
    HPDF_UINT32 size = sizeof chunk;
    HPDF_ReadFromStream(m_doc, reinterpret_cast<HPDF_BYTE*>(chunk), &size);
    if (size == 0) break;
    bytes.append(chunk, size);
  }
  // The end of the stream is reported as an error of the read: not one.
  m_pendingError = 0;
  HPDF_ResetError(m_doc);
  return bytes;
}

bool qixPdfDocument::Save(const qixFilename& filename)
{
  // All bytes are made before the target is touched, so when the document cannot be produced an
  // existing file of that name stays as it was.
  const qixString bytes = ToBytes();
  if (bytes.empty()) return false;
  ReplaceFileContents(filename, bytes);
  return true;
}

const qixFilename& qixPdfDocument::GetFontFile(std::int32_t slot) const
{
  // Static because a reference is returned: a slot outside 0..3 gets an empty name that stays
  // valid.
  static const qixFilename none;
  return slot >= 0 && slot < 4 ? m_fontFiles[slot].file : none;
}

std::vector<qixPdfTextRun> qixPdfDocument::SplitRuns(const qixString& text)
{
  const qixTextWrapper wrapper({m_markups[0][0], m_markups[0][1]}, {m_markups[1][0], m_markups[1][1]},
                               {m_markups[2][0], m_markups[2][1]});
  std::vector<qixPdfTextRun> runs;
  // Wrapped a stretch at a time: the markup makes a CJK character some
  // eighty bytes long, and the runs are the same as from the whole text
  // (each character is wrapped on its own; plain runs that meet are
  // joined below).
  constexpr std::size_t kStretchBytes = 4096;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = std::min(kStretchBytes, text.size() - at);
    // Moves the cut back while it falls on a UTF-8 continuation byte (10xxxxxx). For a three-byte
    // character at 4094..4096 the length goes from 4096 to 4095 to 4094, and the character opens
    // the next stretch whole.
    while (at + length < text.size() && length > 0 && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
      --length;
    // A stretch of nothing but continuation bytes, which is not valid UTF-8, would shrink to 0 and
    // the loop would not advance; it is cut at full length instead.
    if (length == 0) length = std::min(kStretchBytes, text.size() - at);
    AppendRuns(wrapper, text.substr(at, length), runs);
    at += length;
  }
  return runs;
}

void qixPdfDocument::AppendRuns(const qixTextWrapper& wrapper, const qixString& text, std::vector<qixPdfTextRun>& runs)
{
  int count = 0;
  const qixString wrapped = wrapper.WrapText(text, count, false);
  for (const qixScriptRun& run : wrapper.SplitScriptRuns(wrapped, false)) {
    std::int32_t slot = run.kind;
    if (slot < 0 || slot > 3) slot = 0;
    if (slot != 0 && m_fontFiles[slot].file.empty()) {
      // The insertion succeeds once per slot, so each missing script font is logged once per
      // document and not for every run.
      if (m_fallbackLogged.insert(slot).second)
        LogMessage(FormatString("PDF: no TrueType font for script %d; its characters use the Latin font", slot));
      slot = 0;
    }
    if (run.text.empty()) continue;
    // Runs of slot 0 that meet are joined.
    if (slot == 0 && !runs.empty() && runs.back().slot == 0)
      runs.back().text += run.text;
    else
      runs.push_back({slot, run.text});
  }
}

HPDF_Font qixPdfDocument::LoadFontFile(const qixFilename& path, std::int32_t faceIndex)
{
  // GetFont builds the same key, path, "#" and face, so the two formats must change together.
  // Slots that share a file and face find the first handle here; loading the font again would make
  // libharu report it as already registered.
  const qixString key = FormatString("%s#%d", path.c_str(), faceIndex);
  const auto loaded = m_loadedFonts.find(key);
  if (loaded != m_loadedFonts.end()) return loaded->second;
  // The lower-case copy serves the extension test alone; libharu gets the path as it was spelled,
  // which matters on case-sensitive file systems.
  const qixString name = Lower(path);
  const char* fontName = nullptr;
  // HPDF_TRUE embeds the font in the document. The face index is used for .ttc collections, as a
  // .ttf file holds a single face.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ttf") == 0)
    fontName = HPDF_LoadTTFontFromFile(m_doc, path.c_str(), HPDF_TRUE);
  else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ttc") == 0)
    fontName = HPDF_LoadTTFontFromFile2(m_doc, path.c_str(), static_cast<HPDF_UINT>(faceIndex), HPDF_TRUE);
  else
    throw qixPdfException(kPdfBadFont, "");
  // A failed load leaves no font name to pass to HPDF_GetFont, so the error must be thrown first.
  Check();
  HPDF_Font font = HPDF_GetFont(m_doc, fontName, "UTF-8");
  Check();
  m_loadedFonts[key] = font;
  return font;
}

void qixPdfDocument::LoadFonts(const std::vector<qixPdfTextRun>& runs)
{
  // Slot 0 is loaded even for an empty list or one without Latin runs, because GetFont falls back
  // to it for slots out of range.
  bool wanted[4] = {true, false, false, false};
  for (const qixPdfTextRun& run : runs)
    if (run.slot >= 0 && run.slot < 4) wanted[run.slot] = true;
  for (std::int32_t slot = 0; slot < 4; ++slot) {
    if (!wanted[slot] || m_slotLoaded[slot]) continue;
    if (m_fontFiles[slot].file.empty()) throw qixPdfException(kPdfBadFont, "");
    // The "UTF-8" encoder that LoadFontFile asks for exists only after this call, which is needed
    // once per document.
    if (!m_utfEnabled) {
      HPDF_UseUTFEncodings(m_doc);
      Check();
      m_utfEnabled = true;
    }
    LoadFontFile(m_fontFiles[slot].file, m_fontFiles[slot].faceIndex);
    // Set after the load has succeeded, so a slot whose load threw is tried again next time.
    m_slotLoaded[slot] = true;
  }
}

// Looks up without loading: LoadFonts must have been called with these runs before. If it was not,
// the exception carries the font file's name.
HPDF_Font qixPdfDocument::GetFont(const qixPdfTextRun& run) const
{
  const std::int32_t slot = run.slot >= 0 && run.slot < 4 ? run.slot : 0;
  const SlotFont& file = m_fontFiles[slot];
  const auto loaded = m_loadedFonts.find(FormatString("%s#%d", file.file.c_str(), file.faceIndex));
  if (loaded == m_loadedFonts.end()) throw qixPdfException(kPdfFontNotLoaded, file.file);
  return loaded->second;
}

qixPdfSize qixPdfPage::GetSize() const
{
  const float width = HPDF_Page_GetWidth(m_page);
  const float height = HPDF_Page_GetHeight(m_page);
  // One check covers both reads, since the first error is kept. The size is in points of 1/72
  // inch: about 595 x 842 for an upright A4 page.
  m_document->Check();
  return {width, height};
}
