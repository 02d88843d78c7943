#pragma once
// Which addresses the window may show and which the link opener may hand
// to the system's browser.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bv::host {

/** The app's own origin. */
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppHost = "main";
inline constexpr std::string_view kAppOrigin = "app://main";
inline constexpr std::string_view kStartUri = "app://main/index.html";

/** True for an address of the app's own origin (app://main/…), and for the
 *  empty documents a frame starts with (about:blank, about:srcdoc). */
bool isAppAddress(std::string_view uri);

/** True only for a page of the app's own origin (app://main/…): what the
 *  main frame may show. Frames may also hold the empty documents. */
bool isAppPage(std::string_view uri);

/** The address to open when it is `https` on one of `hosts` (no user
 *  name, default port only), in normalised form; nullopt otherwise. */
std::optional<std::string> openerAddress(std::string_view url, std::span<const std::string> hosts);

}  // namespace bv::host
