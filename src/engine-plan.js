// Saw plan, metrics, price and safety check: the page's face of the core.
