// Language: the dictionary, coded errors and the language switch.
