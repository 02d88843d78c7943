// The optimizer search: the page's face of the core's optimizer.
