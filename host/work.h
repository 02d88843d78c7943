#pragma once
// Runs a request's work on GLib's worker threads and hands the outcome back
// on the main thread, where the answer to the page must be sent.
#include <functional>

#include "envelope.h"

namespace bv::host {

void runOffMain(std::function<Outcome()> work, std::function<void(Outcome)> done);

}  // namespace bv::host
