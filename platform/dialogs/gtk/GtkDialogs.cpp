/*
 * Shows a request as a GTK 3 file chooser and turns the user's choice into an answer for the
 * dialogs layer. Each request first passes through StartGtk, which loads and initialises GTK on
 * first use and ties it to that thread, and then through ShowOnce, repeated while a save has to be
 * confirmed under a completed name. GTK is reached through a table of function pointers, so
 * nothing here may call a GTK or GLib function before LoadGtk has filled it. The started flag, the
 * thread and the test hook share one mutex, which is not held while a dialog is up.
 */
#include "platform/dialogs/gtk/GtkDialogs.h"

// GObject's casts unchecked: the checks would call into GTK before it is
// loaded, and the dialogs only cast what GTK handed them.
#define G_DISABLE_CAST_CHECKS 1
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::dialogs {
namespace {

// GTK is loaded with the first dialog, not with the program: most starts
// show none, and loading GTK and what it needs costs start-up time. Every
// function of GTK, GDK, GObject and GLib that the dialogs call goes through
// this table, filled from the library once.
#define QIX_GTK_COMMON(X)                                                                                        \
  X(gtk_disable_setlocale) X(gtk_init_check) X(g_file_get_path) X(g_free) X(g_main_loop_new) X(g_main_loop_run) \
  X(g_main_loop_quit) X(g_main_loop_unref) X(g_object_unref) X(g_list_free) X(g_slist_index) X(g_slist_free)    \
  X(g_slist_free_full) X(g_signal_connect_data) X(g_signal_handler_disconnect) X(g_type_check_instance_is_a)     \
  X(gtk_window_list_toplevels) X(gtk_widget_get_visible) X(gtk_widget_get_window)                                \
  X(gtk_file_chooser_dialog_get_type) X(gtk_file_filter_new) X(gtk_file_filter_set_name)                        \
  X(gtk_file_filter_add_pattern) X(gtk_file_chooser_add_filter) X(gtk_file_chooser_set_filter)                  \
  X(gtk_file_chooser_get_filter) X(gtk_file_chooser_list_filters) X(gtk_file_chooser_native_new)                \
  X(gtk_native_dialog_set_modal) X(gtk_file_chooser_set_local_only) X(gtk_file_chooser_set_select_multiple)     \
  X(gtk_file_chooser_set_do_overwrite_confirmation) X(gtk_file_chooser_set_create_folders)                      \
  X(gtk_file_chooser_set_current_folder) X(gtk_file_chooser_set_current_name) X(gtk_native_dialog_show)         \
  X(gtk_file_chooser_get_files) X(gtk_file_chooser_get_file) X(gtk_native_dialog_destroy) X(gtk_events_pending) \
  X(gtk_main_iteration_do) X(g_content_type_guess) X(g_content_type_is_unknown)
#ifdef GDK_WINDOWING_X11
// Kept apart because the GDK headers declare these only when GDK was built with X11; elsewhere the
// list is empty and the table has no such fields.
#define QIX_GTK_X11(X)                                                                                        \
  X(gdk_x11_window_get_type) X(gdk_x11_display_get_type) X(gdk_x11_window_get_xid) X(gdk_window_get_display) \
  X(gdk_x11_window_foreign_new_for_display) X(gdk_window_set_transient_for)
#else
#define QIX_GTK_X11(X)
#endif
// A function used below needs an entry here and a redirect further down. With the entry alone the
// plain name would stay a link-time reference to GTK.
#define QIX_GTK_FUNCTIONS(X) QIX_GTK_COMMON(X) QIX_GTK_X11(X)

// One pointer per listed function, typed from the header's own declaration, so that calls through
// the table are checked like direct ones.
struct GtkApi {
#define QIX_GTK_DECLARE(name) decltype(&::name) name = nullptr;
  QIX_GTK_FUNCTIONS(QIX_GTK_DECLARE)
#undef QIX_GTK_DECLARE
};

// The filled table. Its pointers are null until LoadGtk has succeeded once, so a redirected call
// before that would jump to null.
GtkApi& Api()
{
  static GtkApi api;
  return api;
}

// Loads GTK once (the library stays); the reason when it cannot be.
std::optional<std::string> LoadGtk()
{
  // A plain flag is enough because StartGtk, the one caller, holds the state's mutex.
  static bool loaded = false;
  if (loaded) return std::nullopt;
  // A lookup on this handle also searches the libraries GTK depends on, so the GDK, GObject and
  // GLib names are found through it too.
  void* library = ::dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) {
    const char* error = ::dlerror();
    return std::string("file dialogs need GTK 3 (") + (error != nullptr ? error : "libgtk-3.so.0") + ")";
  }
  // Filled locally and copied over only when complete: a missing function returns from the middle
  // of the list and leaves the shared table untouched.
  GtkApi api;
#define QIX_GTK_LOAD(name)                                                      \
  api.name = reinterpret_cast<decltype(api.name)>(::dlsym(library, #name));     \
  if (api.name == nullptr) return std::string("GTK 3 has no " #name);
  QIX_GTK_FUNCTIONS(QIX_GTK_LOAD)
#undef QIX_GTK_LOAD
  Api() = api;
  loaded = true;
  return std::nullopt;
}

// From here on the names call through the table.
#define QIX_GTK_REDIRECT(name) (Api().name)
// These are object-like macros, so a name also works without a call, as when g_object_unref is
// passed as a free function. GTK's own macros are covered as well: g_signal_connect expands to
// g_signal_connect_data, which is then redirected. They must stay below the table and the loader,
// which need the plain names for decltype and for the symbol strings.
#define gtk_disable_setlocale QIX_GTK_REDIRECT(gtk_disable_setlocale)
#define gtk_init_check QIX_GTK_REDIRECT(gtk_init_check)
#define g_file_get_path QIX_GTK_REDIRECT(g_file_get_path)
#define g_free QIX_GTK_REDIRECT(g_free)
#define g_main_loop_new QIX_GTK_REDIRECT(g_main_loop_new)
#define g_main_loop_run QIX_GTK_REDIRECT(g_main_loop_run)
#define g_main_loop_quit QIX_GTK_REDIRECT(g_main_loop_quit)
#define g_main_loop_unref QIX_GTK_REDIRECT(g_main_loop_unref)
#define g_object_unref QIX_GTK_REDIRECT(g_object_unref)
#define g_list_free QIX_GTK_REDIRECT(g_list_free)
#define g_slist_index QIX_GTK_REDIRECT(g_slist_index)
#define g_slist_free QIX_GTK_REDIRECT(g_slist_free)
#define g_slist_free_full QIX_GTK_REDIRECT(g_slist_free_full)
#define g_signal_connect_data QIX_GTK_REDIRECT(g_signal_connect_data)
#define g_signal_handler_disconnect QIX_GTK_REDIRECT(g_signal_handler_disconnect)
#define g_type_check_instance_is_a QIX_GTK_REDIRECT(g_type_check_instance_is_a)
#define gtk_window_list_toplevels QIX_GTK_REDIRECT(gtk_window_list_toplevels)
#define gtk_widget_get_visible QIX_GTK_REDIRECT(gtk_widget_get_visible)
#define gtk_widget_get_window QIX_GTK_REDIRECT(gtk_widget_get_window)
#define gtk_file_chooser_dialog_get_type QIX_GTK_REDIRECT(gtk_file_chooser_dialog_get_type)
#define gtk_file_filter_new QIX_GTK_REDIRECT(gtk_file_filter_new)
#define gtk_file_filter_set_name QIX_GTK_REDIRECT(gtk_file_filter_set_name)
#define gtk_file_filter_add_pattern QIX_GTK_REDIRECT(gtk_file_filter_add_pattern)
#define gtk_file_chooser_add_filter QIX_GTK_REDIRECT(gtk_file_chooser_add_filter)
#define gtk_file_chooser_set_filter QIX_GTK_REDIRECT(gtk_file_chooser_set_filter)
#define gtk_file_chooser_get_filter QIX_GTK_REDIRECT(gtk_file_chooser_get_filter)
#define gtk_file_chooser_list_filters QIX_GTK_REDIRECT(gtk_file_chooser_list_filters)
#define gtk_file_chooser_native_new QIX_GTK_REDIRECT(gtk_file_chooser_native_new)
#define gtk_native_dialog_set_modal QIX_GTK_REDIRECT(gtk_native_dialog_set_modal)
#define gtk_file_chooser_set_local_only QIX_GTK_REDIRECT(gtk_file_chooser_set_local_only)
#define gtk_file_chooser_set_select_multiple QIX_GTK_REDIRECT(gtk_file_chooser_set_select_multiple)
#define gtk_file_chooser_set_do_overwrite_confirmation QIX_GTK_REDIRECT(gtk_file_chooser_set_do_overwrite_confirmation)
#define gtk_file_chooser_set_create_folders QIX_GTK_REDIRECT(gtk_file_chooser_set_create_folders)
#define gtk_file_chooser_set_current_folder QIX_GTK_REDIRECT(gtk_file_chooser_set_current_folder)
#define gtk_file_chooser_set_current_name QIX_GTK_REDIRECT(gtk_file_chooser_set_current_name)
#define gtk_native_dialog_show QIX_GTK_REDIRECT(gtk_native_dialog_show)
#define gtk_file_chooser_get_files QIX_GTK_REDIRECT(gtk_file_chooser_get_files)
#define gtk_file_chooser_get_file QIX_GTK_REDIRECT(gtk_file_chooser_get_file)
#define g_content_type_guess QIX_GTK_REDIRECT(g_content_type_guess)
#define g_content_type_is_unknown QIX_GTK_REDIRECT(g_content_type_is_unknown)
#define gtk_native_dialog_destroy QIX_GTK_REDIRECT(gtk_native_dialog_destroy)
#define gtk_events_pending QIX_GTK_REDIRECT(gtk_events_pending)
#define gtk_main_iteration_do QIX_GTK_REDIRECT(gtk_main_iteration_do)
#ifdef GDK_WINDOWING_X11
#define gdk_x11_window_get_type QIX_GTK_REDIRECT(gdk_x11_window_get_type)
#define gdk_x11_display_get_type QIX_GTK_REDIRECT(gdk_x11_display_get_type)
#define gdk_x11_window_get_xid QIX_GTK_REDIRECT(gdk_x11_window_get_xid)
#define gdk_window_get_display QIX_GTK_REDIRECT(gdk_window_get_display)
#define gdk_x11_window_foreign_new_for_display QIX_GTK_REDIRECT(gdk_x11_window_foreign_new_for_display)
#define gdk_window_set_transient_for QIX_GTK_REDIRECT(gdk_window_set_transient_for)
#endif

// The mutex guards the other three fields; thread has a meaning only once started is true.
struct GtkState {
  std::mutex mutex;
  bool started = false;
  std::thread::id thread;
  std::function<void(void*)> shownHook;
};

GtkState& State()
{
  static GtkState state;
  return state;
}

// Starts GTK on the calling thread; the reason when it cannot be used here.
std::optional<std::string> StartGtk()
{
  // The lock is held through loading and initialising, so two threads asking for a first dialog at
  // once cannot both start GTK. The second one waits and is then refused.
  GtkState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.started) {
    if (s.thread != std::this_thread::get_id())
      return std::string("file dialogs are shown on the thread that showed the first one only");
    return std::nullopt;
  }
  if (std::optional<std::string> reason = LoadGtk()) return reason;
  // Has to come before gtk_init_check, which would otherwise set the process locale from the
  // environment.
  gtk_disable_setlocale();
  // The checking variant returns false without a display, where gtk_init would end the program.
  if (!gtk_init_check(nullptr, nullptr))
    return std::string("no display for file dialogs (GTK could not open one)");
  // Recorded only after success, so a failed start ties GTK to no thread and another thread may
  // try next.
  s.started = true;
  s.thread = std::this_thread::get_id();
  return std::nullopt;
}

// Returns a copy, so that the hook runs without the lock and may itself call SetGtkShownHook
// without a deadlock.
std::function<void(void*)> ShownHook()
{
  GtkState& s = State();
  std::lock_guard lock(s.mutex);
  return s.shownHook;
}

// "*.jpg" as "*.[jJ][pP][gG]": the platform's dialogs match file types
// without regard to case, GTK's patterns with it. "*.*" means every file
// there, but only names with a dot to GTK.
std::string CaseFreePattern(const std::string& pattern)
{
  if (pattern == "*.*")
    return "*";
  std::string out;
  for (char c : pattern) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Only ASCII letters become a pair: "*.mp3" gives "*.[mM][pP]3". Bytes from 0x80 up belong to
    // UTF-8 sequences and are copied as they are, since changing one alone would break the
    // character.
    if (std::isalpha(u) && u < 0x80) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// "*.jpg;*.jpeg" gives two patterns. Empty pieces are dropped, so a doubled or trailing semicolon
// adds none.
std::vector<std::string> SplitPatterns(const std::string& text)
{
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == ';') {
      if (!part.empty())
        parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty())
    parts.push_back(part);
  return parts;
}

// Whether a typed name ends in a file type: an extension of one of the
// dialog's filters, or one the system's type database knows. A last dot
// can belong to the name itself ("Counts - 2026-12-30 16.40.58"): such a
// name gets the filter's extension like a name typed without any.
bool EndsInFileType(const std::string& path, const Request& request)
{
  // The dot must lie inside the last component and not start it: in "/a.b/c" it belongs to the
  // folder, and in "/a/.profile" dot and name are both 3, so neither has an extension. A trailing
  // dot does not count either.
  const std::size_t slash = path.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= name || dot + 1 >= path.size())
    return false;
  const std::string extension = path.substr(dot + 1);
  // The filters' extensions are held without the dot, and case is ignored, so "JPG" matches "jpg".
  for (const Filter& filter : request.filters)
    for (const std::string& known : filter.extensions)
      if (::strcasecmp(known.c_str(), extension.c_str()) == 0)
        return true;
  gboolean uncertain = FALSE;
  // Without any data the guess rests on the name alone, so the file need not exist yet. The
  // returned string is ours to free.
  gchar* type = g_content_type_guess(path.c_str() + name, nullptr, 0, &uncertain);
  const bool known = type != nullptr && !g_content_type_is_unknown(type);
  g_free(type);
  return known;
}

// Whatever stat finds counts, a folder included; a stat that fails for any reason reads as absent.
bool PathExists(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Empty for a null file and for one without a local path; ShowOnce drops empty paths. The caller
// keeps its reference to the file.
std::string TakePath(GFile* file)
{
  std::string path;
  if (char* p = file ? g_file_get_path(file) : nullptr) {
    path = p;
    g_free(p);
  }
  return path;
}

// What the signal handlers and ShowOnce share for one dialog. It lives on ShowOnce's stack, so
// both handlers must be disconnected before that returns. The response starts as a cancel, and
// dialogWindow stays 0 unless AttachToParent finds an X11 window.
struct Run {
  GMainLoop* loop = nullptr;
  gint response = GTK_RESPONSE_CANCEL;
  const Request* request = nullptr;
  std::uint64_t dialogWindow = 0;
};

// Only records the response and ends the nested loop; ShowOnce reads the chosen files once the
// loop has returned.
void OnResponse(GtkNativeDialog*, gint response, gpointer data)
{
  Run* run = static_cast<Run*>(data);
  run->response = response;
  g_main_loop_quit(run->loop);
}

// Runs inside the nested loop, on the dialog's thread, while the request is still borrowed from
// ShowOnce's caller.
void OnFilterChanged(GObject*, GParamSpec*, gpointer data)
{
  Run* run = static_cast<Run*>(data);
  if (run->request->onTypeChange)
    run->request->onTypeChange(run->dialogWindow);
}

// GTK's own dialog (not the portal's) is a toplevel of this process: make
// it transient for the owner and note its window.
void AttachToParent(Run& run)
{
#ifdef GDK_WINDOWING_X11
  // The list is ours to free, but its widgets are not. When the portal shows the dialog no chooser
  // window of this process is visible, so the loop finds nothing and dialogWindow stays 0.
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it; it = it->next) {
    GtkWidget* widget = GTK_WIDGET(it->data);
    if (!GTK_IS_FILE_CHOOSER_DIALOG(widget) || !gtk_widget_get_visible(widget))
      continue;
    GdkWindow* own = gtk_widget_get_window(widget);
    // Under Wayland the window is not an X11 one and has no XID to read.
    if (!own || !GDK_IS_X11_WINDOW(own))
      continue;
    run.dialogWindow = gdk_x11_window_get_xid(own);
    GdkDisplay* display = gdk_window_get_display(own);
    if (run.request->parent != 0 && GDK_IS_X11_DISPLAY(display)) {
      // The owner is known only by its X11 id, so GDK has to wrap it first; the result is null
      // when that window no longer exists. Our reference to the wrapper is dropped once the hint
      // is set.
      if (GdkWindow* parent = gdk_x11_window_foreign_new_for_display(display, run.request->parent)) {
        gdk_window_set_transient_for(own, parent);
        g_object_unref(parent);
      }
    }
  }
  g_list_free(toplevels);
#else
  (void)run;
#endif
}

// Both open kinds share one action; ShowOnce tells them apart by allowing a multiple selection.
GtkFileChooserAction ActionOf(Kind kind)
{
  switch (kind) {
    case Kind::Save:
      return GTK_FILE_CHOOSER_ACTION_SAVE;
    case Kind::Folder:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case Kind::OpenFile:
    case Kind::OpenFiles:
      break;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

void AddFilters(GtkFileChooser* chooser, const Request& request)
{
  GtkFileFilter* selected = nullptr;
  // filterIndex counts from 1: with three filters, 2 preselects the second, while 0 or 4 matches
  // none and leaves the choice to GTK.
  int index = 1;
  for (const Filter& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& pattern : SplitPatterns(f.pattern))
      gtk_file_filter_add_pattern(filter, CaseFreePattern(pattern).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    if (index++ == request.filterIndex)
      selected = filter;
  }
  if (selected)
    gtk_file_chooser_set_filter(chooser, selected);
}

// The first extension of the filter selected in the chooser, else the
// request's default extension.
std::string SaveExtension(GtkFileChooser* chooser, const Request& request)
{
  // The position in the chooser equals the position in request.filters because AddFilters adds one
  // GTK filter per entry, in order; skipping an entry there would pick the wrong extension here.
  // The index is -1 when the filter is not in the list.
  if (GtkFileFilter* current = gtk_file_chooser_get_filter(chooser)) {
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    const int position = g_slist_index(filters, current);
    // Frees the list alone; the chooser still owns the filters.
    g_slist_free(filters);
    if (position >= 0 && static_cast<std::size_t>(position) < request.filters.size() &&
        !request.filters[position].extensions.empty())
      return request.filters[position].extensions.front();
  }
  return request.defaultExtension;
}

// At most one of paths and retryName is filled; both empty means cancelled.
struct Shown {
  std::vector<std::string> paths;
  std::string retryName;  // a save to show again, proposing this name
  std::string retryFolder;
};

Shown ShowOnce(const Request& request, const std::string& proposedName, const std::string& folder)
{
  Shown shown;
  // No GtkWindow is given as parent, since the owner is an X11 id that AttachToParent applies
  // later. Null labels give GTK's default buttons.
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(request.title.c_str(), nullptr, ActionOf(request.kind), nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, request.kind == Kind::OpenFiles);
  if (request.kind == Kind::Save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, request.confirmOverwrite);
    gtk_file_chooser_set_create_folders(chooser, TRUE);
  }
  if (!folder.empty())
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  // Only a save may propose a name, as the file need not exist.
  if (request.kind == Kind::Save && !proposedName.empty())
    gtk_file_chooser_set_current_name(chooser, proposedName.c_str());
  AddFilters(chooser, request);

  Run run;
  run.loop = g_main_loop_new(nullptr, FALSE);
  run.request = &request;
  // Connected after AddFilters, so preselecting a filter is not reported as a change of type by
  // the user.
  const gulong responseId = g_signal_connect(native, "response", G_CALLBACK(OnResponse), &run);
  const gulong filterId = g_signal_connect(native, "notify::filter", G_CALLBACK(OnFilterChanged), &run);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  // Must follow the show call: before it the dialog is not visible and has no window to attach.
  AttachToParent(run);
  if (auto hook = ShownHook())
    hook(chooser);
  g_main_loop_run(run.loop);
  // The handlers hold the address of run, and destroying the dialog below could still emit
  // signals.
  g_signal_handler_disconnect(native, filterId);
  g_signal_handler_disconnect(native, responseId);
  g_main_loop_unref(run.loop);

  // Any other response, such as closing the window, leaves the result empty and so counts as a
  // cancel.
  if (run.response == GTK_RESPONSE_ACCEPT) {
    if (request.kind == Kind::OpenFiles) {
      GSList* files = gtk_file_chooser_get_files(chooser);
      for (GSList* it = files; it; it = it->next) {
        std::string path = TakePath(G_FILE(it->data));
        if (!path.empty())
          shown.paths.push_back(std::move(path));
      }
      // Drops the list together with the reference held on each file.
      g_slist_free_full(files, g_object_unref);
    } else {
      GFile* file = gtk_file_chooser_get_file(chooser);
      std::string path = TakePath(file);
      if (file)
        g_object_unref(file);
      // A typed "/tmp/photo" with a "jpg" filter becomes "/tmp/photo.jpg". GTK's overwrite
      // question was about "photo", so when "photo.jpg" exists nothing is returned yet: folder
      // "/tmp" and name "photo.jpg" go back for another round, where GTK asks about the real name.
      if (request.kind == Kind::Save && !path.empty() && !EndsInFileType(path, request)) {
        const std::string extension = SaveExtension(chooser, request);
        if (!extension.empty()) {
          path += "." + extension;
          if (request.confirmOverwrite && PathExists(path)) {
            const std::size_t slash = path.rfind('/');
            // For a file directly under the root, as "/photo.jpg", the slash is at 0 and is kept,
            // giving "/" instead of an empty folder.
            shown.retryFolder = path.substr(0, slash == 0 ? 1 : slash);
            shown.retryName = path.substr(slash + 1);
            path.clear();
          }
        }
      }
      if (!path.empty())
        shown.paths.push_back(std::move(path));
    }
  }
  // The chooser is read until here, for its files and its selected filter, so it can go only now.
  // Destroying closes the window; the unref releases the reference that creating it gave us.
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native));
  g_object_unref(native);
  // Lets the dialog's window go before the caller's own loop resumes.
  while (gtk_events_pending())
    gtk_main_iteration_do(FALSE);
  return shown;
}

// Starts from the request's name and folder and replaces both on each retry. The loop ends with a
// final choice or a cancel, which leaves the paths empty.
Answer ShowGtk(const Request& request)
{
  Answer answer;
  if (std::optional<std::string> reason = StartGtk()) {
    answer.unavailable = *reason;
    return answer;
  }
  std::string name = request.defaultName;
  std::string folder = request.initialFolder;
  for (;;) {
    Shown shown = ShowOnce(request, name, folder);
    if (shown.retryName.empty()) {
      answer.paths = std::move(shown.paths);
      return answer;
    }
    name = std::move(shown.retryName);
    folder = std::move(shown.retryFolder);
  }
}

}  // namespace

void InstallGtkDialogs()
{
  SetBackend(&ShowGtk);
}

// A dialog copies the hook just after it is shown, so a change made later than that applies from
// the next dialog on.
void SetGtkShownHook(std::function<void(void*)> hook)
{
  GtkState& s = State();
  std::lock_guard lock(s.mutex);
  s.shownHook = std::move(hook);
}

}  // namespace platform::dialogs
