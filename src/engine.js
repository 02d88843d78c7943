// Engine records and free space: the page's face of the core's packing functions.
