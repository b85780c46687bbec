/*
 * Runs the shell's main-loop pass: one step of the command runner, then one frame drawn, exported
 * if wanted and presented. The view, the runner and the settings listener work on one texture
 * pool, whose limit is read at construction and then follows the setting. Start fills the runner's
 * queue, and Pass works it off against the view. Errors end the half of the pass they occur in and
 * are reported, so the loop can call Pass again.
 */
#include "viewer/app/qixvShellApp.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "viewer/render/qixvRenderSettings.h"

#include <algorithm>
#include <cstdio>

namespace {

void ReportPassError(const qixString& where, const qixString& text)
{
  LogMessage(where + ": " + text);
  std::fprintf(stderr, "QIXView2: %s: %s\n", where.c_str(), text.c_str());
}

// Runs while the members are being initialised, so an unreadable value falls back to the default
// here instead of making the constructor throw.
std::int32_t ReadCacheLimit(qixSettingsManager& settings)
{
  try {
    return TextureCacheLimit(settings.GetSetting(qixvRenderSettings::kTextureCacheSize));
  } catch (const qixException&) {
    return qixvRenderSettings::kTextureCacheSizeDefault;
  }
}

}  // namespace

std::int32_t TextureCacheLimit(const qixVariant& value)
{
  if (value.IsNull())
    return qixvRenderSettings::kTextureCacheSizeDefault;
  // The minimum is taken in 64 bits before narrowing: 5000000000 becomes 16384, where a direct
  // cast to 32 bits would give an unrelated number.
  return static_cast<std::int32_t>(std::min<std::int64_t>(value.GetInt64(), qixvRenderSettings::kTextureCacheSizeMax));
}

// Holds the pool by reference, so it must go before the pool does; the member order in the class
// sees to that.
class qixvShellApp::CacheSizeListener final : public qixSettingsChangeListener {
 public:
  CacheSizeListener(qixSettingsManager& settings, qixvTextureCache& cache)
      : qixSettingsChangeListener(&settings, qixvRenderSettings::kTextureCacheSize), m_cache(cache)
  {
  }
  void OnSettingVariantChanged(int, const qixVariant& value) override
  {
    try {
      m_cache.SetLimit(TextureCacheLimit(value));
    } catch (const qixException&) {
      // A value that is no number leaves the limit as it is.
    }
  }

 private:
  qixvTextureCache& m_cache;
};

qixvShellApp::qixvShellApp(qixvRenderDevice& device, qixSettingsManager& settings)
    : m_device(device),
      m_settings(settings),
      m_sharedCache(ReadCacheLimit(settings)),
      m_cacheSizeListener(std::make_unique<CacheSizeListener>(settings, m_sharedCache)),
      m_view(device, m_sharedCache, qixvTileLoader::ThreadCountFromSettings(&settings))
{
}

// Defined here because unique_ptr needs the complete CacheSizeListener to delete it. Members go in
// reverse order: runner, view, listener, then the pool they use.
qixvShellApp::~qixvShellApp() = default;

void qixvShellApp::Start(const std::vector<qixString>& commandTexts)
{
  bool opens = false;
  for (const qixString& text : commandTexts)
    for (const qixvCommand& command : ParseCommandText(text))
      opens = opens || command.word == "open" || command.word == "script";
  // Queued ahead of the given texts, so "setscale 2" alone finds a slide to act on.
  if (!opens)
    m_runner.Queue("Mandelbrot");
  for (const qixString& text : commandTexts)
    m_runner.Queue(text);
}

void qixvShellApp::Pass()
{
  // Commands have their own try block, so a bad command does not cost the frame below.
  try {
    m_runner.Step(m_view);
  } catch (const qixException& e) {
    ReportPassError("command", e.GetDescription("English"));
  } catch (const std::exception& e) {
    ReportPassError("command", e.what());
  }
  try {
    m_device.BeginFrame();
    m_view.Render();
    m_device.EndFrame();
    // The export reads back the finished frame, so it comes after EndFrame and before Present.
    m_view.FinishFrame();
    while (m_device.Present() == 2) {
    }
  } catch (const qixException& e) {
    ReportPassError("frame", e.GetDescription("English"));
  } catch (const std::exception& e) {
    ReportPassError("frame", e.what());
  }
}
