/*
 * Builds the application's identity, folders, opener hosts and asset index, and gives the finished
 * value to the caller. buildContext passes a Job to run on a second thread; run calls makeContext
 * there and turns an exception into text. The caller touches the job again only after joining, so
 * the two threads need no lock.
 */
#include "context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include <glib.h>

#include "build_config.h"
#include "test_hooks.h"

namespace bv::host {

namespace {

// 8 shifted left by 20 bits is 8 * 1,048,576 = 8,388,608 bytes.
constexpr std::size_t kContextStack = 8u << 20;

AppContext makeContext() {
  AppContext c;
  c.version = build::kAppVersion;
  c.appId = hooks::appId(build::kAppId);
  if (c.appId.empty() || !g_application_id_is_valid(c.appId.c_str()))
    throw std::runtime_error("application identifier \"" + c.appId + "\" is not valid");
  c.dataDir = std::filesystem::path(g_get_user_data_dir()) / c.appId;
  // Kept beside, not inside, the page's folder, so the page's file service
  // can neither list nor remove the web engine's own storage.
  c.webDataDir = std::filesystem::path(g_get_user_data_dir()) / (c.appId + ".webview");
  c.webCacheDir = std::filesystem::path(g_get_user_cache_dir()) / c.appId;
  c.runtimeDir = g_get_user_runtime_dir();
  c.openerHosts = {build::kMakerHost, build::kChatHost};
  for (const Asset& a : assetTable()) {
    // emplace keeps the first entry and reports false when a path repeats. The map stores pointers
    // into the table, so the table must outlive the context.
    if (!c.assets.emplace(a.path, &a).second) throw std::runtime_error(std::string("asset listed twice: ") + a.path);
  }
  if (!c.assets.count("/index.html")) throw std::runtime_error("asset table has no /index.html");
  return c;
}

struct Job {
  AppContext context;
  std::string error;
};

void* run(void* arg) {
  auto* job = static_cast<Job*>(arg);
  // An exception that left a thread's start function would end the process through std::terminate,
  // so it travels back as text.
  try {
    job->context = makeContext();
  } catch (const std::exception& e) {
    job->error = e.what();
  }
  return nullptr;
}

}  // namespace

AppContext buildContext() {
  Job job;
  pthread_attr_t attr;
  pthread_t thread;
  bool made = pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, kContextStack) == 0 &&
              pthread_create(&thread, &attr, run, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!made) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  // The job lives in this stack frame and must not be read or left behind before the thread has
  // ended.
  pthread_join(thread, nullptr);
  if (!job.error.empty()) {
    std::fprintf(stderr, "brelvano-pro: cannot build the application context: %s\n", job.error.c_str());
    std::exit(101);
  }
  return std::move(job.context);
}

}  // namespace bv::host
