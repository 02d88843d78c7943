// Pricing screen.
