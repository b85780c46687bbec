#pragma once
// The slide browser's background jobs: each runs one provider's Browse or
// Search on a thread of its own, so that nothing is listed on the main
// thread, and the browser polls Done once a frame.
//
// A job is made once and reused: Start on a finished job waits for its old
// thread (already ending), deletes its old provider and starts the new one.
// A job still running is never stopped or reused when a newer request
// supersedes it: it runs to its end, and the job list hands its results to
// nobody, because its provider is no longer the browser's current one.
//
// Failures: the provider's own errors become its LastError (RunBrowse and
// RunSearch). When no thread can be started the provider's LastError tells
// so and the job is Done at once, so the browser never waits for it.
//
// Thread-safety: Start, Release, Stop and the destructor belong to the main
// thread; the job's thread writes Items, the provider and Done. Done is set
// with release ordering after the results are complete: once IsDone reads
// true (acquire), Items and the provider may be read on the main thread.
#include "foundation/qixThread.h"
#include "viewer/browser/qixvBrowserProvider.h"
#include "viewer/browser/qixvBrowserSearchQuery.h"

#include <atomic>
#include <memory>
#include <vector>

class qixvBrowserJob {
 public:
  qixvBrowserJob();
  // Sets the stop flag and waits until the provider has returned.
  virtual ~qixvBrowserJob();
  qixvBrowserJob(const qixvBrowserJob&) = delete;
  qixvBrowserJob& operator=(const qixvBrowserJob&) = delete;

  // Runs the provider (owned from now on) on a new thread: Search when
  // query.IsSearch, else Browse of path. The arguments are copied.
  void Start(std::unique_ptr<qixvBrowserProvider> provider, const qixvBrowserSearchQuery& query,
             const qixString& path, const std::vector<qixString>& fileTypes, bool includeFolders);
  // Asks the run to stop and waits for it.
  void Stop();
  // Stop, then deletes the provider (the job stays Done for reuse).
  void Release();

  bool IsDone() const { return m_done.load(std::memory_order_acquire); }
  bool IsRunning() const { return m_thread.IsRunning(); }
  qixvBrowserProvider* GetProvider() const { return m_provider.get(); }
  // The provider's groups, copied when its run ended; read after IsDone.
  const qixvBrowserGroups& GetItems() const { return m_items; }
  const qixString& GetPath() const { return m_path; }
  const qixvBrowserSearchQuery& GetQuery() const { return m_query; }

 protected:
  // Starts the thread; throws qixException when it cannot.
  virtual void StartThread();

 private:
  void Run(const std::atomic<bool>& stopRequested);

  qixThread<qixvBrowserJob> m_thread;
  qixvBrowserGroups m_items;
  qixString m_path;
  qixvBrowserSearchQuery m_query;
  std::vector<qixString> m_fileTypes;
  bool m_includeFolders = true;
  std::unique_ptr<qixvBrowserProvider> m_provider;
  std::atomic<bool> m_done{false};
};

// The browser's jobs: created on demand, reused once done, kept while the
// list lives. The list also remembers the browser's current provider.
class qixvBrowserJobList {
 public:
  qixvBrowserJobList() = default;
  // Stops every job (waiting for running providers) and deletes them.
  ~qixvBrowserJobList();
  qixvBrowserJobList(const qixvBrowserJobList&) = delete;
  qixvBrowserJobList& operator=(const qixvBrowserJobList&) = delete;

  // Starts the provider on the first done job, or on a new one appended to
  // the list; the provider becomes the current one. Returns the job.
  qixvBrowserJob& Start(std::unique_ptr<qixvBrowserProvider> provider, const qixvBrowserSearchQuery& query,
                        const qixString& path, const std::vector<qixString>& fileTypes, bool includeFolders);
  // The job of the current provider once it is done; null while it runs and
  // when there is no current provider. Superseded jobs never come back.
  qixvBrowserJob* GetFinishedCurrentJob() const;
  // Releases the job of the current provider (its provider deleted) and
  // clears the current provider.
  void ReleaseCurrent();

  qixvBrowserProvider* GetCurrentProvider() const { return m_current; }
  std::size_t GetJobCount() const { return m_jobs.size(); }

 protected:
  // Makes a job; tests make jobs of their own.
  virtual std::unique_ptr<qixvBrowserJob> MakeJob();

 private:
  std::vector<std::unique_ptr<qixvBrowserJob>> m_jobs;
  qixvBrowserProvider* m_current = nullptr;
};
