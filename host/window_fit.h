#pragma once
// The size the window opens at on a given screen.
namespace bv::host {

/** A size in logical pixels. */
struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

/** `wanted` cut to the monitor's work area (the screen less its panels) on
 *  each side where it is larger, so the whole window is on screen, but never
 *  below `least`; an area of no size (not known) cuts nothing. */
Size fitToWorkArea(Size wanted, Size area, Size least);

}  // namespace bv::host
