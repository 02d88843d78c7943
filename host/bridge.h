#pragma once
// Script messages from the page in, answers out. Every request gets exactly
// one answer, through PendingReply::finish.
#include <webkit2/webkit2.h>

#include <memory>

#include "envelope.h"

namespace bv::host {

struct Host;

/** The page's promise for one request. */
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, Json id);
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  /** A request dropped without an answer is answered E_ABORTED. */
  ~PendingReply();
  void finish(const Outcome& outcome);

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  Json id_;
};
using Reply = std::shared_ptr<PendingReply>;

/** Registers the "host" message handler and injects the bridge script into
 *  the app's top frame at document start. */
void installBridge(Host& host, WebKitUserContentManager* manager);

}  // namespace bv::host
