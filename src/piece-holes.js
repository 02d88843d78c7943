// Holes in pieces.
