#pragma once
// WebKitGTK versions this host needs: script messages answered with a
// promise (webkit_user_content_manager_register_script_message_handler_with_reply)
// arrived in 2.40.
#include <webkit2/webkit2.h>

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "Brelvano Pro's host needs WebKitGTK 4.1 version 2.40 or later"
#endif
