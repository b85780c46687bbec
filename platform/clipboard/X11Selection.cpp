#include "platform/clipboard/X11Selection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::clipboard::detail {
namespace {

using Clock = std::chrono::steady_clock;

// Xlib has one error handler for the whole process. Errors on this layer's
// connections are expected (a requestor's window may vanish in the middle
// of a transfer, which then times out) and are ignored; errors on other
// connections go to the handler that was installed before ours.
//
// The same holds for the handler of a broken connection (the server ended):
// on this layer's connection it returns, and the connection's exit handler
// stops the selection's thread instead of ending the process from it (Xlib
// would call exit() there, tearing the program's statics down under its
// other threads); on other connections the handler installed before ours
// decides.
struct ErrorRouting {
  std::mutex mutex;
  std::vector<Display*> ours;
  XErrorHandler previous = nullptr;
  XIOErrorHandler previous_io = nullptr;
  bool installed = false;
};

ErrorRouting& Routing()
{
  static ErrorRouting routing;
  return routing;
}

int RouteError(Display* display, XErrorEvent* error)
{
  XErrorHandler previous;
  {
    ErrorRouting& r = Routing();
    std::lock_guard lock(r.mutex);
    if (std::find(r.ours.begin(), r.ours.end(), display) != r.ours.end()) return 0;
    previous = r.previous;
  }
  return previous != nullptr ? previous(display, error) : 0;
}

int RouteIOError(Display* display)
{
  XIOErrorHandler previous;
  {
    ErrorRouting& r = Routing();
    std::lock_guard lock(r.mutex);
    if (std::find(r.ours.begin(), r.ours.end(), display) != r.ours.end()) return 0;
    previous = r.previous_io;
  }
  return previous != nullptr ? previous(display) : 0;
}

void RouteErrorsOf(Display* display)
{
  ErrorRouting& r = Routing();
  std::lock_guard lock(r.mutex);
  if (!r.installed) {
    r.previous = XSetErrorHandler(RouteError);
    r.previous_io = XSetIOErrorHandler(RouteIOError);
    r.installed = true;
  }
  r.ours.push_back(display);
}

void StopRoutingErrorsOf(Display* display)
{
  ErrorRouting& r = Routing();
  std::lock_guard lock(r.mutex);
  r.ours.erase(std::remove(r.ours.begin(), r.ours.end(), display), r.ours.end());
}

class Selection final : public X11Selection {
 public:
  Selection(const X11ImageOptions& options, Display* display);
  ~Selection() override;

  bool Offer(std::shared_ptr<const PixelImage> image) override;
  void Withdraw() override;
  bool Owns() const override { return owns_; }
  std::optional<PixelImage> Read() override;
  int ActiveTransfers() const override { return active_; }

 private:
  // A transfer to a requestor in pieces (INCR).
  struct Outgoing {
    Window requestor;
    Atom property;
    Atom type;
    std::shared_ptr<const Bytes> data;
    std::size_t offset = 0;
    Clock::time_point deadline;
  };
  // The reply this object waits for as a reader.
  struct Incoming {
    std::promise<std::optional<Bytes>> result;
    Atom property = None;
    bool incremental = false;
    Bytes data;
    Clock::time_point deadline;
  };

  // Runs `job` on the selection's thread and waits for its answer; the
  // default answer once the thread stops.
  template <typename T>
  T Run(std::function<T()> job, T fallback);
  bool Post(std::function<void()> job);
  void Loop();
  void Handle(XEvent& event);
  void Answer(const XSelectionRequestEvent& request);
  bool Send(Window requestor, Atom property, Atom type, std::shared_ptr<const Bytes> data);
  void SendNext(std::size_t index);
  void Drop(std::size_t index);
  void StartRead(std::promise<std::optional<Bytes>> result);
  void TakeReply(Atom property);
  void TakeChunk();
  void Finish(std::optional<Bytes> bytes);
  // Reads and deletes a property of the window, at most `limit` bytes;
  // nothing when it is missing or larger.
  std::optional<Bytes> TakeProperty(Atom property, Atom& type, int& format);
  void Expire();
  int MillisecondsToNextDeadline() const;
  Time ServerTime();
  std::shared_ptr<const Bytes> Encoded(Atom target);

  const X11ImageOptions options_;
  Display* const display_;
  Window window_ = None;
  Atom clipboard_, targets_, png_, bmp_, incr_, stamp_;
  std::size_t chunk_;
  int wake_ = -1;

  std::mutex mutex_;  // guards jobs_ and stopping_
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::mutex read_mutex_;  // one read at a time
  std::atomic<bool> owns_{false};
  std::atomic<int> active_{0};
  // Set by Xlib (on this thread) once the connection broke: no call on it
  // may wait for the server from then on.
  std::atomic<bool> lost_{false};

  // The thread's own state.
  Time owned_since_ = CurrentTime;
  std::shared_ptr<const PixelImage> offered_;
  std::shared_ptr<const Bytes> png_data_, bmp_data_;
  bool png_tried_ = false, bmp_tried_ = false;
  std::vector<Outgoing> outgoing_;
  std::optional<Incoming> incoming_;
  unsigned reads_ = 0;

  std::thread thread_;
};

Selection::Selection(const X11ImageOptions& options, Display* display) : options_(options), display_(display)
{
  // A broken connection stops this object's thread (Loop), not the process.
  XSetIOErrorExitHandler(
      display_, [](Display*, void* self) { static_cast<Selection*>(self)->lost_ = true; }, this);
  RouteErrorsOf(display_);
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  window_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                          CopyFromParent, CWEventMask, &attributes);
  clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
  targets_ = XInternAtom(display_, "TARGETS", False);
  png_ = XInternAtom(display_, "image/png", False);
  bmp_ = XInternAtom(display_, "image/bmp", False);
  incr_ = XInternAtom(display_, "INCR", False);
  stamp_ = XInternAtom(display_, "QIX_CLIPBOARD_TIME", False);
  // A chunk stays well inside the largest request the server takes.
  long request = XExtendedMaxRequestSize(display_);
  if (request == 0) request = XMaxRequestSize(display_);
  const std::size_t largest = static_cast<std::size_t>(std::max(4096L, request * 4 - 1024));
  chunk_ = std::clamp<std::size_t>(options_.chunk_bytes, 1024, largest);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  XFlush(display_);
  thread_ = std::thread([this] { Loop(); });
}

Selection::~Selection()
{
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(wake_, &one, sizeof one);
  thread_.join();
  // A broken connection was closed by the thread (Loop).
  if (!lost_) {
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  StopRoutingErrorsOf(display_);
  close(wake_);
}

bool Selection::Post(std::function<void()> job)
{
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(wake_, &one, sizeof one);
  return true;
}

template <typename T>
T Selection::Run(std::function<T()> job, T fallback)
{
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> answer = promise->get_future();
  if (!Post([this, promise, job = std::move(job), fallback] { promise->set_value(lost_ ? fallback : job()); }))
    return fallback;
  return answer.get();
}

void Selection::Loop()
{
  for (;;) {
    std::deque<std::function<void()>> todo;
    bool stop;
    {
      std::lock_guard lock(mutex_);
      todo.swap(jobs_);
      stop = stopping_;
    }
    for (auto& job : todo) job();
    if (stop) break;
    while (!lost_ && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      Handle(event);
    }
    if (lost_) {
      // The server went away: nothing is offered or read any more, and
      // the thread only waits for its jobs (answered with their defaults)
      // and the end.
      if (incoming_) Finish(std::nullopt);
      owns_ = false;
      outgoing_.clear();
      active_ = 0;
      offered_.reset();
      pollfd wake = {wake_, POLLIN, 0};
      poll(&wake, 1, -1);
      std::uint64_t count;
      [[maybe_unused]] ssize_t got = read(wake_, &count, sizeof count);
      continue;
    }
    Expire();
    XFlush(display_);
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_, POLLIN, 0}};
    poll(fds, 2, MillisecondsToNextDeadline());
    if (fds[1].revents & POLLIN) {
      std::uint64_t count;
      [[maybe_unused]] ssize_t got = read(wake_, &count, sizeof count);
    }
  }
  if (incoming_) Finish(std::nullopt);
  if (lost_) {
    // Closed by the thread that found it broken: Xlib leaves the
    // connection's lock to that thread.
    XCloseDisplay(display_);
    return;
  }
  if (owns_ && XGetSelectionOwner(display_, clipboard_) == window_)
    XSetSelectionOwner(display_, clipboard_, None, owned_since_);
  owns_ = false;
  for (std::size_t i = outgoing_.size(); i-- > 0;) Drop(i);
  XSync(display_, False);
}

Time Selection::ServerTime()
{
  // A zero-length append to a property of our own window reports the
  // server's time without changing anything.
  // Waited for here without XIfEvent, which never returns once the
  // connection is broken; nothing within the reply time-out (or a broken
  // connection) gives CurrentTime.
  XChangeProperty(display_, window_, stamp_, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XFlush(display_);
  const Clock::time_point deadline = Clock::now() + options_.reply_timeout;
  XEvent event;
  while (!XCheckIfEvent(
      display_, &event,
      [](Display*, XEvent* e, XPointer self) -> Bool {
        auto* s = reinterpret_cast<Selection*>(self);
        return e->type == PropertyNotify && e->xproperty.window == s->window_ && e->xproperty.atom == s->stamp_;
      },
      reinterpret_cast<XPointer>(this))) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (lost_ || left <= 0) return CurrentTime;
    pollfd fd = {ConnectionNumber(display_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(std::min<long long>(left, 100)));
  }
  return event.xproperty.time;
}

bool Selection::Offer(std::shared_ptr<const PixelImage> image)
{
  return Run<bool>(
      [this, image = std::move(image)] {
        offered_ = image;
        png_data_.reset();
        bmp_data_.reset();
        png_tried_ = bmp_tried_ = false;
        owned_since_ = ServerTime();
        XSetSelectionOwner(display_, clipboard_, window_, owned_since_);
        owns_ = XGetSelectionOwner(display_, clipboard_) == window_;
        if (!owns_) offered_.reset();
        return owns_.load();
      },
      false);
}

void Selection::Withdraw()
{
  Run<bool>(
      [this] {
        if (owns_ && XGetSelectionOwner(display_, clipboard_) == window_)
          XSetSelectionOwner(display_, clipboard_, None, owned_since_);
        owns_ = false;
        offered_.reset();
        png_data_.reset();
        bmp_data_.reset();
        return true;
      },
      false);
}

std::optional<PixelImage> Selection::Read()
{
  std::lock_guard one_at_a_time(read_mutex_);
  auto promise = std::make_shared<std::promise<std::optional<Bytes>>>();
  std::future<std::optional<Bytes>> reply = promise->get_future();
  if (!Post([this, promise] { StartRead(std::move(*promise)); })) return std::nullopt;
  std::optional<Bytes> bytes = reply.get();
  if (!bytes) return std::nullopt;
  // Decoded on the caller's thread: the selection's thread keeps serving.
  return DecodePng(bytes->data(), bytes->size(), options_.image_fits);
}

// --- Events ---------------------------------------------------------------------

void Selection::Handle(XEvent& event)
{
  switch (event.type) {
    case SelectionRequest: Answer(event.xselectionrequest); break;
    case SelectionClear:
      if (event.xselectionclear.window == window_ && event.xselectionclear.selection == clipboard_) {
        owns_ = false;
        offered_.reset();
        png_data_.reset();
        bmp_data_.reset();
      }
      break;
    case SelectionNotify:
      if (incoming_ && event.xselection.requestor == window_ && event.xselection.selection == clipboard_) {
        if (event.xselection.property == None) Finish(std::nullopt);
        else if (event.xselection.property == incoming_->property) TakeReply(incoming_->property);
      }
      break;
    case PropertyNotify: {
      const XPropertyEvent& p = event.xproperty;
      if (p.window == window_) {
        if (incoming_ && incoming_->incremental && p.atom == incoming_->property && p.state == PropertyNewValue)
          TakeChunk();
        break;
      }
      if (p.state != PropertyDelete) break;
      for (std::size_t i = 0; i < outgoing_.size(); ++i) {
        if (outgoing_[i].requestor == p.window && outgoing_[i].property == p.atom) {
          SendNext(i);
          break;
        }
      }
      break;
    }
    default: break;
  }
}

std::shared_ptr<const Bytes> Selection::Encoded(Atom target)
{
  if (!offered_) return nullptr;
  const bool png = target == png_;
  std::shared_ptr<const Bytes>& data = png ? png_data_ : bmp_data_;
  bool& tried = png ? png_tried_ : bmp_tried_;
  if (!tried) {
    tried = true;
    std::optional<Bytes> encoded = png ? EncodePng(*offered_) : EncodeBmp(*offered_);
    if (encoded) data = std::make_shared<const Bytes>(std::move(*encoded));
  }
  return data;
}

void Selection::Answer(const XSelectionRequestEvent& request)
{
  const Atom property = request.property == None ? request.target : request.property;
  bool served = false;
  const bool ours = owns_ && request.owner == window_ && request.selection == clipboard_ &&
                    (request.time == CurrentTime || request.time >= owned_since_);
  if (ours && request.target == targets_) {
    const Atom offered[] = {targets_, png_, bmp_};
    XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered), 3);
    served = true;
  } else if (ours && (request.target == png_ || request.target == bmp_)) {
    if (std::shared_ptr<const Bytes> data = Encoded(request.target))
      served = Send(request.requestor, property, request.target, std::move(data));
  }
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = display_;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.property = served ? property : None;
  reply.time = request.time;
  XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(display_);
}

bool Selection::Send(Window requestor, Atom property, Atom type, std::shared_ptr<const Bytes> data)
{
  if (data->size() <= chunk_) {
    XChangeProperty(display_, requestor, property, type, 8, PropModeReplace, data->data(),
                    static_cast<int>(data->size()));
    return true;
  }
  // In pieces: the requestor deletes the property for each next one.
  for (std::size_t i = outgoing_.size(); i-- > 0;)
    if (outgoing_[i].requestor == requestor && outgoing_[i].property == property) Drop(i);
  XSelectInput(display_, requestor, PropertyChangeMask);
  const long size = static_cast<long>(std::min<std::size_t>(data->size(), LONG_MAX));
  XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&size), 1);
  outgoing_.push_back({requestor, property, type, std::move(data), 0, Clock::now() + options_.stall_timeout});
  active_ = static_cast<int>(outgoing_.size());
  return true;
}

void Selection::SendNext(std::size_t index)
{
  Outgoing& t = outgoing_[index];
  const std::size_t n = std::min(chunk_, t.data->size() - t.offset);
  // The last piece is empty: it tells the requestor the transfer is over.
  XChangeProperty(display_, t.requestor, t.property, t.type, 8, PropModeReplace, t.data->data() + t.offset,
                  static_cast<int>(n));
  t.offset += n;
  t.deadline = Clock::now() + options_.stall_timeout;
  if (n == 0) Drop(index);
}

void Selection::Drop(std::size_t index)
{
  const Window requestor = outgoing_[index].requestor;
  outgoing_.erase(outgoing_.begin() + static_cast<std::ptrdiff_t>(index));
  active_ = static_cast<int>(outgoing_.size());
  const bool other = std::any_of(outgoing_.begin(), outgoing_.end(),
                                 [requestor](const Outgoing& t) { return t.requestor == requestor; });
  if (!other) XSelectInput(display_, requestor, NoEventMask);
}

// --- Reading another owner's image -----------------------------------------------

void Selection::StartRead(std::promise<std::optional<Bytes>> result)
{
  if (incoming_) Finish(std::nullopt);
  if (lost_) {
    result.set_value(std::nullopt);
    return;
  }
  // A property of its own for each read, so that a late piece of an
  // abandoned transfer never mixes into the next one.
  const std::string name = "QIX_CLIPBOARD_IMAGE" + std::to_string(reads_++ % 4);
  incoming_.emplace(Incoming{});
  incoming_->result = std::move(result);
  incoming_->property = XInternAtom(display_, name.c_str(), False);
  incoming_->deadline = Clock::now() + options_.reply_timeout;
  XDeleteProperty(display_, window_, incoming_->property);
  XConvertSelection(display_, clipboard_, png_, incoming_->property, window_, CurrentTime);
  XFlush(display_);
}

std::optional<Bytes> Selection::TakeProperty(Atom property, Atom& type, int& format)
{
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window_, property, 0, 0, False, AnyPropertyType, &type, &format, &items, &after,
                         &data) != Success) {
    return std::nullopt;
  }
  if (data != nullptr) XFree(data);
  if (type == None || after > options_.max_encoded_bytes) {
    XDeleteProperty(display_, window_, property);
    return std::nullopt;
  }
  data = nullptr;
  if (XGetWindowProperty(display_, window_, property, 0, static_cast<long>((after + 3) / 4), True, AnyPropertyType,
                         &type, &format, &items, &after, &data) != Success) {
    return std::nullopt;
  }
  Bytes bytes;
  if (data != nullptr) {
    // 32-bit items come as longs.
    const std::size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    bytes.assign(data, data + items * unit);
    XFree(data);
  }
  return bytes;
}

void Selection::TakeReply(Atom property)
{
  Atom type = None;
  int format = 0;
  std::optional<Bytes> bytes = TakeProperty(property, type, format);
  if (!bytes) {
    Finish(std::nullopt);
    return;
  }
  if (type == incr_) {
    // Deleting the property (done) asks for the first piece.
    incoming_->incremental = true;
    incoming_->deadline = Clock::now() + options_.reply_timeout;
    return;
  }
  if (format != 8) {
    Finish(std::nullopt);
    return;
  }
  Finish(std::move(bytes));
}

void Selection::TakeChunk()
{
  Atom type = None;
  int format = 0;
  std::optional<Bytes> piece = TakeProperty(incoming_->property, type, format);
  if (!piece || format != 8 || incoming_->data.size() + piece->size() > options_.max_encoded_bytes) {
    // Refused: the owner is left waiting and times out on its side.
    Finish(std::nullopt);
    return;
  }
  if (piece->empty()) {
    Finish(std::move(incoming_->data));
    return;
  }
  incoming_->data.insert(incoming_->data.end(), piece->begin(), piece->end());
  incoming_->deadline = Clock::now() + options_.reply_timeout;
}

void Selection::Finish(std::optional<Bytes> bytes)
{
  incoming_->result.set_value(std::move(bytes));
  incoming_.reset();
}

void Selection::Expire()
{
  const Clock::time_point now = Clock::now();
  for (std::size_t i = outgoing_.size(); i-- > 0;)
    if (outgoing_[i].deadline <= now) Drop(i);
  if (incoming_ && incoming_->deadline <= now) Finish(std::nullopt);
}

int Selection::MillisecondsToNextDeadline() const
{
  std::optional<Clock::time_point> next;
  for (const Outgoing& t : outgoing_) next = next ? std::min(*next, t.deadline) : t.deadline;
  if (incoming_) next = next ? std::min(*next, incoming_->deadline) : incoming_->deadline;
  if (!next) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left + 1, 0, 60000));
}

}  // namespace

std::unique_ptr<X11Selection> X11Selection::Open(const X11ImageOptions& options)
{
  Display* display = XOpenDisplay(options.display.empty() ? nullptr : options.display.c_str());
  if (display == nullptr) return nullptr;
  return std::make_unique<Selection>(options, display);
}

}  // namespace platform::clipboard::detail
