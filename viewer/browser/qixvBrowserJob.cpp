/*
 * Runs browse and search requests on worker threads and hands back the finished one that is still
 * wanted. Each job owns its provider and fills m_items in Run, then sets its done flag. The list
 * starts requests on idle jobs and remembers the newest provider as the current one, by which the
 * finished job is found.
 */
#include "viewer/browser/qixvBrowserJob.h"

qixvBrowserJob::qixvBrowserJob() : m_thread(this, &qixvBrowserJob::Run) {}

qixvBrowserJob::~qixvBrowserJob()
{
  m_thread.Stop();
}

void qixvBrowserJob::Stop()
{
  m_thread.Stop();
}

void qixvBrowserJob::Release()
{
  // The thread must have ended before the provider goes, because Run calls into it.
  m_thread.Stop();
  m_provider.reset();
}

void qixvBrowserJob::Start(std::unique_ptr<qixvBrowserProvider> provider, const qixvBrowserSearchQuery& query,
                           const qixString& path, const std::vector<qixString>& fileTypes, bool includeFolders)
{
  // Run reads the members set below without a lock, so the old thread is stopped before they
  // change and the new one starts after the last of them.
  m_thread.Stop();
  m_provider = std::move(provider);
  m_done.store(false, std::memory_order_relaxed);
  m_path = path;
  m_fileTypes = fileTypes;
  m_includeFolders = includeFolders;
  m_query = query;
  m_items.clear();
  try {
    StartThread();
  } catch (const qixException& e) {
    // Without a thread nothing will ever set Done: report and finish now.
    if (m_provider)
      m_provider->SetLastError(e);
    m_done.store(true, std::memory_order_release);
  }
}

void qixvBrowserJob::StartThread()
{
  m_thread.Start();
}

void qixvBrowserJob::Run(const std::atomic<bool>& stopRequested)
{
  try {
    if (m_provider) {
      if (m_query.IsSearch)
        m_provider->RunSearch(m_items, m_query, m_path, m_fileTypes, m_includeFolders, &stopRequested);
      else
        m_provider->RunBrowse(m_items, m_path, m_fileTypes, m_includeFolders, &stopRequested);
    }
  } catch (...) {
    // RunBrowse and RunSearch catch what they can; whatever still escapes
    // must not keep the browser waiting.
  }
  // Release order makes the items written above visible to a thread that reads the flag with
  // acquire order.
  m_done.store(true, std::memory_order_release);
}

qixvBrowserJobList::~qixvBrowserJobList()
{
  for (auto& job : m_jobs)
    job->Release();
}

std::unique_ptr<qixvBrowserJob> qixvBrowserJobList::MakeJob()
{
  return std::make_unique<qixvBrowserJob>();
}

// Takes the first job that is done, or adds one when all are busy; busy jobs are not stopped.
qixvBrowserJob& qixvBrowserJobList::Start(std::unique_ptr<qixvBrowserProvider> provider,
                                          const qixvBrowserSearchQuery& query, const qixString& path,
                                          const std::vector<qixString>& fileTypes, bool includeFolders)
{
  qixvBrowserJob* chosen = nullptr;
  for (auto& job : m_jobs) {
    if (job->IsDone()) {
      chosen = job.get();
      break;
    }
  }
  if (!chosen) {
    m_jobs.push_back(MakeJob());
    chosen = m_jobs.back().get();
  }
  // Taken before the move, which leaves the pointer empty. It serves only for comparison, as the
  // job owns the provider.
  m_current = provider.get();
  chosen->Start(std::move(provider), query, path, fileTypes, includeFolders);
  return *chosen;
}

// Null means either that nothing is current or that the current job is still running.
qixvBrowserJob* qixvBrowserJobList::GetFinishedCurrentJob() const
{
  if (!m_current)
    return nullptr;
  for (const auto& job : m_jobs)
    if (job->GetProvider() == m_current)
      return job->IsDone() ? job.get() : nullptr;
  return nullptr;
}

void qixvBrowserJobList::ReleaseCurrent()
{
  for (auto& job : m_jobs)
    if (m_current && job->GetProvider() == m_current)
      job->Release();
  m_current = nullptr;
}
