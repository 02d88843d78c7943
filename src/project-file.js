// The .brel project file: sealing through the core, opening and its messages.
