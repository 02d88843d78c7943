// Local storage access for the whole page.
