// Result screen.
