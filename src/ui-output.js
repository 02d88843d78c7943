// Dialogs, messages, the environment kind and file saving.
