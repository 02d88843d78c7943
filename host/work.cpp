/*
 * Carries a job through a GTask: a pool thread runs the work and stores its outcome in the job,
 * then the task's callback passes that outcome to done in the main context.
 */
#include "work.h"

#include <gio/gio.h>

#include <exception>

namespace bv::host {

namespace {

struct Job {
  std::function<Outcome()> work;
  std::function<void(Outcome)> done;
  Outcome outcome;
};

void destroyJob(gpointer p) { delete static_cast<Job*>(p); }

void inThread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<Job*>(data);
  try {
    job->outcome = job->work();
  } catch (const std::exception& e) {
    job->outcome = Outcome::failure("E_IO", e.what());
  }
  // TRUE even after a failure, which travels inside the outcome.
  g_task_return_boolean(task, TRUE);
}

void backOnMain(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
  job->done(std::move(job->outcome));
}

}  // namespace

void runOffMain(std::function<Outcome()> work, std::function<void(Outcome)> done) {
  GTask* task = g_task_new(nullptr, nullptr, backOnMain, nullptr);
  g_task_set_task_data(task, new Job{std::move(work), std::move(done), {}}, destroyJob);
  g_task_run_in_thread(task, inThread);
  // The running task keeps its own reference, and the job is freed with the task.
  g_object_unref(task);
}

}  // namespace bv::host
