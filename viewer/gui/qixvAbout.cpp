#include "viewer/gui/qixvAbout.h"

#include "files/qixFileSystem.h"
#include "foundation/qixDateTime.h"
#include "foundation/qixTextCodecs.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Factory.h"

namespace {

void ReplaceText(Rocket::Core::Element* element, const qixString& text)
{
  while (element->GetNumChildren(true) > 0) element->RemoveChild(element->GetChild(0));
  Rocket::Core::Factory::InstanceElementText(element, text);
}

}  // namespace

qixvAbout::qixvAbout(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, true)
{
}

qixString qixvAbout::ShortVersionLine()
{
  return "[AppName] [AppVersion] (RUO)";
}

qixString qixvAbout::LongVersionLine()
{
  return "[AppName] [AppVersion] (research use only)";
}

qixString qixvAbout::CopyrightLine()
{
  const qixString copyright = GetVersionString(qixFilename(), "LegalCopyright", qixString());
  if (!copyright.empty()) return copyright;
  return "Copyright \xC2\xA9 " + GetVersionString(qixFilename(), "CompanyName", "Veltrane");
}

void qixvAbout::BuildContent()
{
  Rocket::Core::ElementDocument* document = GetDocument();
  SetIcon("info");
  if (Rocket::Core::Element* version = document->GetElementById("aboutviewerversion")) {
    ReplaceText(version, ShortVersionLine());
    if (LongVersionLine() != ShortVersionLine()) version->SetAttribute("tooltip", Rocket::Core::String(LongVersionLine()));
  }
  if (Rocket::Core::Element* date = document->GetElementById("aboutviewerdate"))
    date->SetInnerRML(EscapeXmlText(GetBuildDate().Format(12, 0)));
  // The version block is the program's own text, but it is text, not markup.
  if (Rocket::Core::Element* copyright = document->GetElementById("copyrightinfo"))
    ReplaceText(copyright, EscapeXmlText(CopyrightLine()));
  if (Rocket::Core::Element* beta = document->GetElementById("betainfo")) beta->SetProperty("display", "none");
  // Until the user moves it, the window stands in the middle of the view,
  // not at the common place of the other windows (it would cover them).
  ApplyPosition();
}
