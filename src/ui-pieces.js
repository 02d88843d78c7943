// Pieces screen and the import of piece lists.
