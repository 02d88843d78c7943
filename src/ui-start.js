// Start-up of the page.

/** The start sequence; called once, by the last file. */
function bvStart() {
  __bootDone();
}
