// Project state, defaults and autosave.
