#include "platform/secrets/SecretStore.h"

#include "common/DynamicLibrary.h"
#include "common/Logger.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr auto kCallLimit = std::chrono::seconds(5);

struct Library
{
  DynamicLibraryHandle handle;
  decltype(&secret_password_store_sync) store = nullptr;
  decltype(&secret_password_lookup_sync) lookup = nullptr;
  decltype(&secret_password_clear_sync) clear = nullptr;
  decltype(&secret_password_free) free_password = nullptr;
  decltype(&g_cancellable_new) new_cancellable = nullptr;
  decltype(&g_cancellable_cancel) cancel = nullptr;
  decltype(&g_object_unref) unref = nullptr;
  decltype(&g_error_free) free_error = nullptr;
  bool loaded = false;
};

const Library& Loaded()
{
  static const Library library = [] {
    Library l;
    if (!l.handle.Load("libsecret-1.so.0", nullptr))
      return l;
    // The GLib functions come from the libraries libsecret itself depends on.
    const auto find = [&](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(l.handle.FindSymbol(name));
      return slot != nullptr;
    };
    l.loaded = find(l.store, "secret_password_store_sync") && find(l.lookup, "secret_password_lookup_sync") &&
               find(l.clear, "secret_password_clear_sync") && find(l.free_password, "secret_password_free") &&
               find(l.new_cancellable, "g_cancellable_new") && find(l.cancel, "g_cancellable_cancel") &&
               find(l.unref, "g_object_unref") && find(l.free_error, "g_error_free");
    return l;
  }();
  return library;
}

const SecretSchema* Schema()
{
  static const SecretSchema schema = {
      "org.vemux.Settings",
      SECRET_SCHEMA_NONE,
      {{"section", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// A cancellable that a watchdog cancels once the call has run too long.
class TimedCall
{
public:
  explicit TimedCall(const Library& library) : m_library(library), m_cancellable(library.new_cancellable())
  {
    m_watchdog = std::thread([this] {
      std::unique_lock lock(m_mutex);
      if (!m_done.wait_for(lock, kCallLimit, [this] { return m_finished; }))
        m_library.cancel(m_cancellable);
    });
  }
  ~TimedCall()
  {
    {
      const std::lock_guard lock(m_mutex);
      m_finished = true;
    }
    m_done.notify_all();
    m_watchdog.join();
    m_library.unref(m_cancellable);
  }
  TimedCall(const TimedCall&) = delete;
  TimedCall& operator=(const TimedCall&) = delete;

  GCancellable* Cancellable() const { return m_cancellable; }

private:
  const Library& m_library;
  GCancellable* m_cancellable;
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_finished = false;
  std::thread m_watchdog;
};

// Logs the failure without the value; true when there was none.
bool Succeeded(const Library& library, GError* error, const char* what)
{
  if (!error)
    return true;
  LogVerbose("Secret store: %s failed: %s", what, error->message);
  library.free_error(error);
  return false;
}

} // namespace

namespace SecretStore {

bool Available()
{
  return Loaded().loaded;
}

bool Store(const std::string& section, const std::string& key, const std::string& value)
{
  const Library& library = Loaded();
  if (!library.loaded)
    return false;
  const TimedCall call(library);
  GError* error = nullptr;
  const std::string label = "vemux: " + section + "/" + key;
  const gboolean stored = library.store(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                        call.Cancellable(), &error, "section", section.c_str(), "key", key.c_str(),
                                        nullptr);
  return Succeeded(library, error, "storing") && stored;
}

LookupResult Lookup(const std::string& section, const std::string& key, std::string* value)
{
  const Library& library = Loaded();
  if (!library.loaded)
    return LookupResult::Failed;
  const TimedCall call(library);
  GError* error = nullptr;
  gchar* found = library.lookup(Schema(), call.Cancellable(), &error, "section", section.c_str(), "key", key.c_str(),
                                nullptr);
  if (!Succeeded(library, error, "looking up"))
    return LookupResult::Failed;
  if (!found)
    return LookupResult::Missing;
  value->assign(found);
  library.free_password(found);
  return LookupResult::Found;
}

bool Clear(const std::string& section, const std::string& key)
{
  const Library& library = Loaded();
  if (!library.loaded)
    return false;
  const TimedCall call(library);
  GError* error = nullptr;
  library.clear(Schema(), call.Cancellable(), &error, "section", section.c_str(), "key", key.c_str(), nullptr);
  return Succeeded(library, error, "clearing");
}

} // namespace SecretStore
