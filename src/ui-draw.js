// Slab drawings, the cut-order list and cut counts.
