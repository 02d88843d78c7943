// The calculation run.
