// Settings screen.
