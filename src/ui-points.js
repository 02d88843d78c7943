// Extension points: the steps later files add to screens.
